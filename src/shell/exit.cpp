// Start-up state, the exit question and the leaving screen.
#include "shell/exit.h"

#include <cstdint>

#include "catalog/record_heap.h"
#include "catalog/store.h"
#include "console/colours.h"
#include "console/direct.h"
#include "console/errors.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "console/text.h"
#include "console/program_header.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "reports/print_device.h"
#include "shell/commands.h"
#include "shell/configuration.h"

namespace vexa::shell {

// Also passed to the subcommands as their start-up, so it draws nothing and needs no terminal.
void StartProgram() {
  catalog::DirCounter = 0;
  catalog::ClearCatalog();
  catalog::CatalogSaved = true;
  // With entry 1 false, the main menu takes its first pass, which reads the configuration and runs
  // the automatic load.
  for (bool& saved : console::ScreenSaved) saved = false;
  catalog::SetHeapFailureHandler(console::HeapErrorHandler);
  catalog::CatalogHeapMark = catalog::MarkHeap();
  catalog::DataInMemory = false;
  dos::RememberStartupDirectory();
}

// RunMainMenu calls this only while CatalogSaved is false; a false result keeps its loop running.
bool ExitPrompt() {
  console::OpenMessageBox("Exit Program");
  crt::WriteText("Please SAVE file data before Exiting!");
  crt::EndLine();
  crt::WriteText("Press Y to save, N for no save, ESC for menu: ");
  // Nearly every key is accepted, and whatever is neither ESC nor N counts as yes: Enter saves
  // just as Y does.
  const console::KeySet allowed = console::KeyRange(0, 127).Add(keys::kNoChar);
  std::uint8_t key = 0;
  std::uint8_t extended = 0;
  console::WaitKey(allowed, key, extended);
  key = console::UpperCase(key);
  crt::WriteChar(key);
  crt::EndLine();
  if (key == keys::kEscape) return false;
  if (key == 'N') {
    // Nothing is written here; the flag only records that the user gave the changes up.
    catalog::CatalogSaved = true;
    return true;
  }
  // Leave only when the work is safe: a save that did not complete returns to the menu
  // with the catalogue still marked unsaved.
  if (SaveBeforeExit()) {
    catalog::CatalogSaved = true;
    return true;
  }
  catalog::CatalogSaved = false;
  return false;
}

void LeaveProgram() {
  reports::ClosePrintDevice();
  dos::ReturnToStartupDirectory();
  crt::SetWindow(1, 1, 80, 25);
  console::UseColourRole(console::kPlainRole);
  crt::ClearWindow();
  console::DrawProgramHeader();
  // Window set again so that row 5 counts from the screen's top, just below the four header rows
  // main prints afterwards.
  crt::SetWindow(1, 1, 80, 25);
  console::UseColourRole(console::kPlainRole);
  crt::MoveCursor(1, 5);
}

}  // namespace vexa::shell
