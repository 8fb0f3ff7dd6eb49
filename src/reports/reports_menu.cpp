// The reports menu: drawn once into screen buffer 2 and put back on later passes, the choice
// and destination prompts (keys without a character count by their scan code), the routes.
#include "reports/reports_menu.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "browse/browser.h"
#include "console/colours.h"
#include "console/direct.h"
#include "console/frames.h"
#include "console/menu_choice.h"
#include "console/program_header.h"
#include "console/text.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "reports/report_lines.h"
#include "reports/report_output.h"

namespace vexa::reports {
namespace {

constexpr int kMenuBuffer = 2;

constexpr console::MenuLines kMenuLines{
    "     1) List Catalog        ", "     2) List Volume Names   ", "     3) List a Single Volume",
    "                            ", "     0) Main Menu           ",
};

// The colour set the image in screen buffer 2 was drawn in: an image in other colours is
// stale, whatever changed the set.
int menuImageColourSet = 0;

bool MenuImageCurrent() {
  return console::ScreenSaved[kMenuBuffer] && menuImageColourSet == console::ActiveColourSet();
}

void DrawReportsMenu() {
  crt::ClearWindow();
  console::DrawProgramHeader();
  console::OpenFrameInRole(1, 5, 80, 24, console::kDialogFrameRole, "[ Reports ]");
  console::UseColourRole(console::kDialogTextRole);
  crt::ClearWindow();
  crt::EndLine();
  console::WriteMenuLines(kMenuLines);
  console::SaveScreen(console::ScreenBuffers[kMenuBuffer]);
  console::ScreenSaved[kMenuBuffer] = true;
  menuImageColourSet = console::ActiveColourSet();
}

void ShowReportsMenu() {
  if (MenuImageCurrent()) {
    console::RestoreScreen(console::ScreenBuffers[kMenuBuffer]);
    crt::SetWindow(2, 6, 79, 23);
  } else {
    DrawReportsMenu();
  }
  crt::MoveCursor(console::kChoiceColumn, console::kChoiceRow);
}

constexpr std::string_view kListingKeys = "0123\x1B";
constexpr std::string_view kDestinationKeys = "SPD\x1B";

std::uint8_t AskDestination() {
  console::MessageBoxOpen = false;
  console::OpenMessageBox(" Destination ");
  crt::EndLine();
  crt::WriteText("   Output to:  (S)creen  (P)rinter  (D)isk  ? ");
  return console::ReadChoice(kDestinationKeys, true);
}

void BrowseFiles(ReportContext&) { browse::BrowseCatalog(browse::BrowseMode::kDisplayFiles); }
void BrowseVolumes(ReportContext&) { browse::BrowseCatalog(browse::BrowseMode::kVolumeList); }
void SingleVolumeOnScreen(ReportContext& context) {
  ChooseReportVolume(context);
  ScreenVolumeReport(context);
}
void SingleVolumeToPrinter(ReportContext& context) {
  ChooseReportVolume(context);
  PrinterReport(context);
}
void SingleVolumeToDisk(ReportContext& context) {
  ChooseReportVolume(context);
  DiskReport(context);
}

using Route = void (*)(ReportContext&);

// By listing ('1'..'3'), then destination in the order of kDestinationKeys (S, P, D).
constexpr std::array<std::array<Route, 3>, 3> kRoutes{{
    {BrowseFiles, PrinterReport, DiskReport},
    {BrowseVolumes, PrinterReport, DiskReport},
    {SingleVolumeOnScreen, SingleVolumeToPrinter, SingleVolumeToDisk},
}};

}  // namespace

void ReportsMenu() {
  ReportContext context;
  context.today = dos::GetDate();
  for (;;) {
    ShowReportsMenu();
    const std::uint8_t choice = console::ReadChoice(kListingKeys);
    if (console::IsLeaveChoice(choice)) return;
    context.kind = static_cast<char>(choice);
    const std::uint8_t destination = AskDestination();
    if (destination == keys::kEscape) continue;
    const std::size_t column = kDestinationKeys.find(static_cast<char>(destination));
    kRoutes[static_cast<std::size_t>(choice - '1')][column](context);
  }
}

}  // namespace vexa::reports
