// The main menu: the menu drawn once and put back from screen buffer 1, the status panel with
// the live figures, the choice loop and the dispatch of commands.
#include "shell/main_menu.h"

#include <cstdint>
#include <string>

#include "catalog/load.h"
#include "catalog/store.h"
#include "console/colours.h"
#include "console/direct.h"
#include "console/errors.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "console/menu_choice.h"
#include "console/program_header.h"
#include "console/text.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "settings/settings.h"
#include "shell/commands.h"
#include "shell/configuration.h"
#include "shell/exit.h"

namespace vexa::shell {
namespace {

constexpr console::MenuLines kMenuLines{
    "  Options:    1) Load Catalog              6) Add/chg comments",
    "              2) Catalog a vol (disk)      7) Show/Delete Vol",
    "              3) Sort Catalog              8) Reports",
    "              4) Save Catalog              9) Config Vexa",
    "              5) Add/Chg vol name          0) Exit to DOS",
};
constexpr std::string_view kChoiceKeys = "0123456789\x1B";

constexpr int kRuleRow = 15;
constexpr int kStatusRow = 16;

void SetWorkArea() { crt::SetWindow(2, 6, 79, 23); }

// The menu without its status panel, saved into screen buffer 1.
void DrawMenuScreen() {
  console::UseColourRole(console::kPlainRole);
  crt::ClearWindow();
  console::DrawProgramHeader();
  console::OpenFrameInRole(1, 5, 80, 24, console::kMenuFrameRole, "[ Main Menu ]");
  console::UseColourRole(console::kMenuTextRole);
  crt::ClearWindow();
  console::UseColourRole(console::kMenuFrameRole);
  crt::MoveCursor(1, kRuleRow);
  crt::WriteText(console::RepeatChar('\xC4', 78));
  console::UseColourRole(console::kMenuTextRole);
  crt::MoveCursor(1, 2);
  console::WriteMenuLines(kMenuLines);
  console::SaveScreen(console::ScreenBuffers[1]);
  console::ScreenSaved[1] = true;
}

std::string RightAligned(std::string_view text, int width) {
  std::string out(text);
  if (static_cast<int>(out.size()) < width) out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

std::string Number(long long value, int width) { return RightAligned(std::to_string(value), width); }

void ShowStatusPanel() {
  crt::MoveCursor(1, kStatusRow);
  console::UseColourRole(console::kStatusPanelRole);
  crt::ClearToEndOfLine();
  crt::WriteText("  catalog in [");
  crt::WriteChar(static_cast<std::uint8_t>(settings::CatalogDrive));
  crt::WriteText("]       catalog [" + console::PadRight(settings::config.CatalogName, 8, ' ') + "]");
  crt::WriteText("          total files [" + Number(catalog::SlotCount - catalog::VolumeCount, catalog::ActiveLimits().numberWidth) + "]");
  crt::EndLine();
  crt::ClearToEndOfLine();
  crt::WriteText("  disks   in [");
  crt::WriteChar(static_cast<std::uint8_t>(settings::config.ReadDrive));
  crt::WriteText("]       volume  [" + RightAligned(catalog::CurrentVolumeName.str(), 11) + "]");
  crt::WriteText("     total volumes [" + Number(catalog::VolumeCount, catalog::ActiveLimits().numberWidth) + "]");
  crt::EndLine();
  console::MessageBoxOpen = false;
  const catalog::MemoryEstimate room = catalog::EstimateMemory();
  console::UseColourRole(console::kMenuTextRole);
  crt::WriteText("       sort  [");
  crt::WriteChar(static_cast<std::uint8_t>(static_cast<char>(catalog::SortKind)));
  crt::WriteText("]     memory available for " + std::to_string(room.files) + " files or " +
                 std::to_string(room.comments) + " comments");
}

// The automatic load of the first pass over the drawn menu and its status panel, so that its
// message box and a damaged catalogue's error box stand on the menu; the menu is put back.
void LoadOverTheMenu() {
  ShowStatusPanel();
  LoadAtStartup();
  console::RestoreScreen(console::ScreenBuffers[1]);
  SetWorkArea();
}

// The first pass reads the configuration before anything is drawn (the menu takes its colours)
// and loads the default catalogue once the menu is drawn; the pass after the configuration
// screen draws again in the new colours.
void DrawMainMenu() {
  console::MessageBoxOpen = true;
  const bool firstPass = !console::ScreenSaved[1];
  if (firstPass) ReadConfiguration();
  DrawMenuScreen();
  if (firstPass) LoadOverTheMenu();
}

// The cursor after "Your choice", the rest of its line cleared.
void PlaceChoiceCursor() {
  console::ShowCursor();
  crt::MoveCursor(console::kChoiceColumn + 1, console::kChoiceRow);
  crt::ClearToEndOfLine();
}

// Once the menu stands on the screen, the records a load left in its data file's mapping are
// copied into the catalogue's own memory. A file changed under the mapping meanwhile leaves no
// catalogue: its error is shown and the status panel drawn again.
void SettleLoadedRecords() {
  if (!catalog::RecordsInMappedFile()) return;
  crt::Present();
  if (catalog::SettleLoadedCatalog()) return;
  console::IoFailed();
  ShowStatusPanel();
  PlaceChoiceCursor();
}

// A digit or ESC, echoed after a blank; a key without a character counts by its scan code, so
// Alt+B (scan 30h) acts as 0.
std::uint8_t ReadMenuChoice() {
  PlaceChoiceCursor();
  SettleLoadedRecords();
  const std::uint8_t key = console::ReadChoice(kChoiceKeys);
  crt::WriteChar(' ');
  crt::WriteChar(key);
  return key;
}

}  // namespace

int RunMainMenu() {
  std::uint8_t lastChoice = 0;
  bool exitRequested = false;
  do {
    if (lastChoice != '9' && console::ScreenSaved[1]) {
      console::RestoreScreen(console::ScreenBuffers[1]);
      SetWorkArea();
    } else {
      DrawMainMenu();
    }
    ShowStatusPanel();
    const std::uint8_t choice = ReadMenuChoice();
    RunMenuCommand(choice);
    if (choice == '1' || choice == '2' || choice == '4') dos::ReturnToStartupDirectory();
    if (console::IoFailed()) {
      crt::WriteText("Not at old Path");
      crt::EndLine();
    }
    lastChoice = choice;
    exitRequested = console::IsLeaveChoice(choice);
    if (exitRequested && !catalog::CatalogSaved) exitRequested = ExitPrompt();
  } while (!exitRequested);
  LeaveProgram();
  return 0;
}

}  // namespace vexa::shell
