// The output routes of the reports: the walk over the listing's positions, the single volume
// on the screen, the printer with its pages, pause and readiness check, and the disk file.
#include "reports/report_output.h"

#include <string>
#include <string_view>

#include "browse/browser.h"
#include "browse/entry_actions.h"
#include "catalog/store.h"
#include "console/colours.h"
#include "console/direct.h"
#include "console/errors.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/text.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "platform/termination.h"
#include "reports/print_device.h"
#include "settings/settings.h"

namespace vexa::reports {
namespace {

constexpr int kLabelLength = 11;

constexpr int kScreenLineLength = 77;
constexpr int kFirstScreenPageLines = 17;  // under the four heading rows
constexpr int kScreenPageLines = 21;       // the window's rows but the last, which holds "- more -"
constexpr int kPrinterPageLines = 55;
// A slow printer is waited for in steps of this length, with the keys looked at between them.
constexpr int kPrinterWaitMs = 100;

constexpr int kFirstLinePrinter = 2;  // PrintDevice of LPT1; LPT3 is 4
constexpr int kLastLinePrinter = 4;

constexpr int kReportNameLength = 12;
constexpr int kReportNameColumn = 26;
constexpr int kReportNameRow = 1;

constexpr std::string_view kFormFeed = "\f";

// --- The walk over the listing ---------------------------------------------------------------

// Starts a walk at position 1; an empty catalogue has no position to visit.
void StartListing(ReportContext& context, int& position) {
  position = 1;
  context.finished = catalog::SlotCount < 1;
  context.inVolume = false;
  context.line.clear();
}

// Moves on to the next position that gives a line and leaves it in context.line; false when
// the listing has none left, or the program is told to end (the report is abandoned there).
// Looking ahead this way lets a page break come only before a line.
bool NextListedLine(ReportContext& context, int& position) {
  while (!context.finished && !platform::TerminationRequested()) {
    ReportLine(context, position);
    ++position;
    if (position > catalog::SlotCount) context.finished = true;
    if (!context.line.empty()) return true;
  }
  context.line.clear();
  return false;
}

// --- Screen ----------------------------------------------------------------------------------

// Writes the text at the cursor as it stands (a control byte in a catalogue text shows as its
// glyph instead of moving the cursor) and ends the line.
void WriteScreenRow(std::string_view text) {
  const std::uint8_t attribute = crt::TextAttribute();
  console::WriteDirect(console::kAcross, text, 0, 0, attribute & 0x0F, attribute >> 4);
  crt::EndLine();
}

// "- more -" and a key; a key without a character counts by its scan code. False for ESC.
bool NextScreenPageWanted() {
  crt::WriteText("- more -");
  std::uint8_t key = 0;
  do {
    key = crt::ReadKey();
  } while (key == 0);
  return key != keys::kEscape;
}

// --- Printer ---------------------------------------------------------------------------------

enum class PrintEnd { kDone, kQuit, kFailed };

void WriteBoxLine(std::string_view text) {
  crt::WriteText(text);
  crt::EndLine();
}

// The pause prompt. The key that paused the printing is read and dropped first, so only the
// next key answers. False for ESC.
bool ContinueAfterPause() {
  crt::ClearWindow();
  crt::EndLine();
  crt::WriteText("press ESC to quit....any other key to continue");
  crt::ReadKeyWithScan();
  if (crt::ReadKeyWithScan().ch == keys::kEscape) return false;
  crt::ClearWindow();
  crt::EndLine();
  crt::WriteText("Printing....hit any key to pause");
  return true;
}

// Sends one line to the print device; false after the failure has been shown.
bool PrintLine(std::string_view text) {
  dos::WriteLine(PrinterStream, text);
  return !console::IoFailed();
}

// Before the next line: a key waiting pauses the printing, and while the printer has not
// taken what was sent it is waited for, the keys still pausing it (and ESC quitting).
PrintEnd PauseOrWaitForPrinter() {
  for (;;) {
    if (platform::TerminationRequested()) return PrintEnd::kQuit;
    if (crt::KeyWaiting() && !ContinueAfterPause()) return PrintEnd::kQuit;
    if (!dos::PrintJobBusy(PrinterStream)) return PrintEnd::kDone;
    dos::AwaitPrintJob(PrinterStream, kPrinterWaitMs);
    if (console::IoFailed()) return PrintEnd::kFailed;
  }
}

// The end of the job: the printer takes the rest (a command reads it all and ends), the keys
// pausing it meanwhile as while lines are sent.
PrintEnd FinishPrinting() {
  for (;;) {
    if (platform::TerminationRequested()) return PrintEnd::kQuit;
    bool finished = false;
    dos::FinishPrintJob(PrinterStream, kPrinterWaitMs, finished);
    if (console::IoFailed()) return PrintEnd::kFailed;
    if (finished) return PrintEnd::kDone;
    if (crt::KeyWaiting() && !ContinueAfterPause()) return PrintEnd::kQuit;
  }
}

// Every page: the heading with its number, up to 55 lines, a form feed. The first page is
// always sent, so an empty listing still prints its heading.
PrintEnd PrintPages(ReportContext& context) {
  int position = 1;
  StartListing(context, position);
  bool more = NextListedLine(context, position);
  int page = 1;
  do {
    for (const std::string& heading : ReportHeading(context, Destination::kPrinter, page)) {
      if (!PrintLine(heading)) return PrintEnd::kFailed;
    }
    for (int left = kPrinterPageLines; more && left > 0; --left) {
      if (const PrintEnd waited = PauseOrWaitForPrinter(); waited != PrintEnd::kDone) return waited;
      if (!PrintLine(context.line)) return PrintEnd::kFailed;
      more = NextListedLine(context, position);
    }
    ++page;
    dos::WriteText(PrinterStream, kFormFeed);
    if (console::IoFailed()) return PrintEnd::kFailed;
  } while (more);
  return PrintEnd::kDone;
}

bool IsLinePrinter(int device) { return device >= kFirstLinePrinter && device <= kLastLinePrinter; }

// --- Disk file -------------------------------------------------------------------------------

// Writes one line with CR LF; false after the failure has been shown.
bool FileLine(dos::TextFile& file, std::string_view text) {
  dos::WriteLine(file, text);
  return !console::IoFailed();
}

bool WriteReportFile(ReportContext& context, dos::TextFile& file) {
  for (const std::string& heading : ReportHeading(context, Destination::kDisk)) {
    if (!FileLine(file, heading)) return false;
  }
  int position = 1;
  StartListing(context, position);
  while (NextListedLine(context, position)) {
    if (!FileLine(file, context.line)) return false;
  }
  return true;
}

// The message box's name prompt; the name typed, possibly empty.
std::string AskReportName() {
  console::MessageBoxOpen = false;
  console::OpenMessageBox(" Disk File Report ");
  crt::EndLine();
  WriteBoxLine("Enter Report file name > ");
  std::string name;
  std::uint8_t lastKey = 0;
  console::EditLine(name, kReportNameLength, kReportNameColumn, kReportNameRow, console::kEnterOnly, lastKey);
  return name;
}

}  // namespace

void ChooseReportVolume(ReportContext& context) {
  console::MessageBoxOpen = false;
  context.inVolume = false;
  browse::BrowseCatalog(browse::BrowseMode::kSelectVolume);
  const std::string_view selected = browse::SelectedVolumeName;
  const std::string_view label = selected.empty() ? selected : selected.substr(1);
  context.volumeLabel = console::PadRight(console::UpperCase(label), kLabelLength, ' ');
}

void ScreenVolumeReport(ReportContext& context) {
  const platform::HoldSignals hold;
  console::OpenFrameInRole(1, 1, 80, 24, console::kBrowserFrameRole, "");
  console::UseColourRole(console::kFileLineRole);
  crt::ClearWindow();
  for (const std::string& heading : ReportHeading(context, Destination::kScreen)) WriteScreenRow(heading);
  int position = 1;
  StartListing(context, position);
  int left = kFirstScreenPageLines;
  while (NextListedLine(context, position)) {
    WriteScreenRow(std::string_view(context.line).substr(0, kScreenLineLength));
    // A full page always asks, also when its last line is the listing's last.
    if (--left == 0) {
      if (!NextScreenPageWanted()) return;
      crt::ClearWindow();
      left = kScreenPageLines;
    }
  }
  crt::ReadKeyWithScan();
}

bool PrinterNotReady() {
  if (dos::PrinterStatus(settings::config.PrintDevice - kFirstLinePrinter) == dos::kPrinterReady) return false;
  console::OpenErrorBox();
  WriteBoxLine(" Printer Not Ready");
  console::PressAnyKey();
  return true;
}

void PrinterReport(ReportContext& context) {
  console::MessageBoxOpen = false;
  console::OpenMessageBox(" Printer Report ");
  crt::EndLine();
  WriteBoxLine("Ready Printer and press any key");
  WriteBoxLine("or ESC to quit");
  if (crt::ReadKeyWithScan().ch == keys::kEscape) return;
  if (IsLinePrinter(settings::config.PrintDevice) && PrinterNotReady()) return;
  const platform::HoldSignals hold;
  crt::WriteText("- printing....hit any key to pause");
  PrintEnd end = PrintPages(context);
  // What was sent goes to the printer now (a spooler prints a job once its input ends); the
  // device stays open for the next report.
  if (end == PrintEnd::kDone) end = FinishPrinting();
  // A job quit or failed is given up: a command gets the end of its input, then is stopped.
  if (end != PrintEnd::kDone) dos::AbandonPrintJob(PrinterStream);
  dos::TakeIoResult();  // a failure has been shown; the stream is left with none pending
}

void DiskReport(ReportContext& context) {
  // A failed change would put the file into whatever directory is current: stop instead.
  dos::ReturnToStartupDirectory();
  if (console::IoFailed()) return;
  const std::string name = AskReportName();
  if (name.empty()) return;
  crt::EndLine();
  crt::WriteText("- writing file to disk...");
  const platform::HoldSignals hold;
  dos::TextFile file;
  dos::AssignText(file, name);
  dos::RewriteText(file);
  if (console::IoFailed()) return;
  if (!WriteReportFile(context, file)) {
    dos::CloseText(file);
    dos::TakeIoResult();  // the failure has been shown; what was written stays
    return;
  }
  dos::CloseText(file);
  console::IoFailed();
}

}  // namespace vexa::reports
