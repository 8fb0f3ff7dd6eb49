// The reports on the scripted terminal: the reports menu and destination prompt, disk files
// compared byte for byte, printer pages through the LPT1 target, the single-volume listing on
// the screen with its pages, and the failures of each route.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "browse/entry_actions.h"
#include "catalog/load.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "console/colours.h"
#include "console/direct.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "reports/print_device.h"
#include "reports/report_output.h"
#include "reports/reports_menu.h"
#include "scan/catalog_volume.h"
#include "settings/settings.h"
#include "shell/configuration.h"
#include "shell/exit.h"
#include "support/catalog_fixture.h"
#include "support/processes.h"
#include "support/shell_fixture.h"
#include "support/temp_tree.h"

namespace vexa {
namespace {

using support::PackDateTime;

std::string Padded(std::string text, std::size_t n) {
  text.resize(std::max(n, text.size()), ' ');
  return text;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const std::string kTitle = "              *** Catalog  CAT  ***                    7/10/1988";
const std::string kDiskFileColumns = "Filename      Bytes   Date Volume          Comments";
const std::string kFileColumns = "Filename      Bytes   Date   Volume        Comments";
const std::string kVolumeColumns = "Volume Names               FREE/# of Files   Comments";
const std::string kRule(80, '-');

// Two volumes with directories two levels deep, comments, dates before and after 2000 and a
// size wider than its column.
void BuildFixedCatalogue() {
  ASSERT_TRUE(support::AddTestVolume({"WORK", 1234,
                                      {{"README.TXT", 1234, PackDateTime(1988, 7, 4, 10, 30)}},
                                      {{"SRC", {{"MAIN.C", 56789, PackDateTime(1999, 12, 31)}}},
                                       {"SRC\\LIB", {{"UTIL.C", 12345678, PackDateTime(2000, 1, 1)}}}}}));
  ASSERT_TRUE(support::AddTestVolume({"GAMES", 99, {{"CHESS.EXE", 40000, PackDateTime(1987, 3, 15)}}, {}}));
  catalog::SlotTable[3].file->time = PackDateTime(1990, 5, 6);
  catalog::SlotTable[5].file->time = PackDateTime(2001, 2, 3);
  ASSERT_TRUE(support::AttachTestComment(2, "read me first"));
  ASSERT_TRUE(support::AttachTestComment(5, "library"));
  ASSERT_TRUE(support::AttachTestComment(7, "old games"));
}

// The fixed catalogue's lines, slot by slot.
const std::vector<std::string> kFixedLines{
    Padded("VOL-> WORK        FREE/Files  1234K/   5 ", 80),
    Padded("README.TXT      1234  070488 WORK         read me first", 80),
    Padded("<DIR> \\SRC                                     05/06/90", 78),
    Padded("MAIN.C         56789  123199 WORK       ", 80),
    Padded("<DIR> \\SRC\\LIB                                 02/03/01  library", 78),
    Padded("UTIL.C       12345678  010100 WORK       ", 80),
    Padded("VOL-> GAMES       FREE/Files    99K/   1 old games", 80),
    Padded("CHESS.EXE      40000  031587 GAMES      ", 80),
};

// One volume with `files` root files F001.TXT... (sizes 1, 2, ...): files + 1 listing lines.
void BuildNumberedVolume(const std::string& label, int files) {
  support::VolumeSpec volume{label, 7, {}, {}};
  for (int i = 1; i <= files; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", i);
    volume.rootFiles.push_back({name, i, PackDateTime(1988, 7, 4)});
  }
  ASSERT_TRUE(support::AddTestVolume(volume));
}

// The line of file i of BuildNumberedVolume.
std::string NumberedLine(int i, const std::string& label) {
  char start[48];
  std::snprintf(start, sizeof start, "F%03d.TXT     %7d  070488 ", i, i);
  return Padded(start + Padded(label, 11), 80);
}

class ReportScreen : public support::ShellTest {
 protected:
  void SetUp() override {
    support::ShellTest::SetUp();
    shell::StartProgram();
    reports::OpenPrintDevice();
    browse::ResetSelectionState();
  }
  void TearDown() override {
    reports::ClosePrintDevice();
    browse::ResetSelectionState();
    support::ShellTest::TearDown();
  }
  // Runs the reports menu on keys that leave it.
  void RunMenu(std::string_view keys) {
    term.Type(keys);
    reports::ReportsMenu();
    EXPECT_TRUE(term.ScriptDone()) << term.KeysLeft() << " keys left\n" << term.Dump();
  }
  // Runs the reports menu on keys that end while it waits; the screen stays as last shown.
  void RunMenuUntilKeysEnd(std::string_view keys) {
    term.Type(keys);
    EXPECT_THROW(reports::ReportsMenu(), platform::ScriptExhausted);
  }
  std::string Shown(int column, int row, std::size_t length) const {
    return term.Row(row).substr(static_cast<std::size_t>(column - 1), length);
  }
  // The first and second rows of the error box as last shown.
  void ExpectErrorBox(const std::string& text) const {
    EXPECT_EQ(Shown(28, 14, 51), Padded(text, 51)) << term.Dump();
    EXPECT_EQ(Shown(28, 15, 51), Padded("  Press any key to continue", 51));
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(root + "/" + relative); }
  // A host like the fixture's with the printer targets changed.
  void UsePrinterTargets(const std::string& lpt1, const std::string& lpt3, const std::string& com1) {
    dos::HostOptions options = host->host().Options();
    options.lptTargets = {lpt1, root + "/LPT2.OUT", lpt3};
    options.comTargets = {com1, root + "/COM2.OUT"};
    reports::ClosePrintDevice();
    host.reset();
    host = std::make_unique<dos::ScopedHost>(options);
    reports::OpenPrintDevice();
  }
  // LPT1 pipes into the shell command, found on the PATH.
  void UsePrinterCommand(const std::string& command) {
    dos::HostOptions options = host->host().Options();
    options.lptTargets[0] = "|" + command;
    options.searchPath = "/usr/bin:/bin";
    reports::ClosePrintDevice();
    host.reset();
    host = std::make_unique<dos::ScopedHost>(options);
    settings::config.PrintDevice = 2;
    reports::OpenPrintDevice();
  }
};

// ---- Reports menu and destination prompt -------------------------------------------------

std::string Framed(std::string_view inside) {
  std::string row = "\xB3" + std::string(inside);
  row.resize(79, ' ');
  return row + "\xB3";
}

TEST_F(ReportScreen, MenuAtExactCellsWithTheCursorAfterThePrompt) {
  RunMenuUntilKeysEnd("");
  const std::vector<std::pair<int, std::string>> rows{
      {5, "\xD5[ Reports ]" + std::string(67, '\xCD') + "\xB8"},
      {6, Framed("")},
      {7, Framed("     1) List Catalog        ")},
      {8, Framed("     2) List Volume Names   ")},
      {9, Framed("     3) List a Single Volume")},
      {10, Framed("")},
      {11, Framed("     0) Main Menu           ")},
      {12, Framed("")},
      {13, Framed("                    Your choice ")},
      {14, Framed("")},
      {24, "\xD4" + std::string(78, '\xCD') + "\xBE"},
  };
  for (const auto& [row, text] : rows) EXPECT_EQ(term.Row(row), text) << "row " << row << "\n" << term.Dump();
  EXPECT_EQ(Shown(27, 2, 28), "Vexa  Version 1.00   7/10/88");  // the program header above
  EXPECT_EQ(term.Cursor().column, 34);
  EXPECT_EQ(term.Cursor().row, 13);
  EXPECT_EQ(term.Attribute(1, 5), 0x70);  // monochrome: frame role 10, text role 11
  EXPECT_EQ(term.Attribute(7, 7), 0x07);
  EXPECT_TRUE(console::ScreenSaved[2]);
}

TEST_F(ReportScreen, MenuLeavesOnZeroEscAndScanCode30hAndIgnoresTheRest) {
  struct Case {
    const char* keys;
    bool leaves;
  };
  const Case cases[] = {
      {"0", true}, {"{Esc}", true}, {"{Alt+B}", true}, {"x9{Up}{F1}{Enter}", false}, {"{Del}4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    if (c.leaves) {
      RunMenu(c.keys);
    } else {
      RunMenuUntilKeysEnd(c.keys);
      EXPECT_EQ(Shown(4, 16, 11), std::string(11, ' ')) << "no destination box\n" << term.Dump();
    }
  }
}

TEST_F(ReportScreen, DestinationPromptTakesLettersInEitherCaseAndScanCodes) {
  BuildFixedCatalogue();
  RunMenuUntilKeysEnd("2");
  EXPECT_EQ(Shown(3, 15, 53), "\xD5[ Destination ]" + std::string(36, '\xCD') + "\xB8") << term.Dump();
  EXPECT_EQ(Shown(4, 17, 51), Padded("   Output to:  (S)creen  (P)rinter  (D)isk  ? ", 51));

  struct Case {
    const char* keys;
    const char* written;  // the file the route wrote, or none
  };
  const Case cases[] = {
      {"2{Esc}0", nullptr},                   // back to the menu at once
      {"2xq{Up}{Esc}0", nullptr},             // other keys are ignored
      {"2dVOLS1.TXT{Enter}0", "VOLS1.TXT"},   // lower case
      {"2{F10}VOLS2.TXT{Enter}0", "VOLS2.TXT"},  // F10 (44h) is D
      {"2{Down}{Enter}0", "LPT1.OUT"},          // Down (50h) is P
      {"2p{Enter}0", "LPT1.OUT"},
      {"2{Del}{Esc}0", nullptr},  // Delete (53h) is S: the volume list, left with ESC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::filesystem::remove(root + "/LPT1.OUT");
    RunMenu(c.keys);
    if (c.written != nullptr) {
      const std::string text = ReadFile(c.written);
      EXPECT_NE(text.find(kVolumeColumns), std::string::npos) << text;
      EXPECT_NE(text.find(kFixedLines[6]), std::string::npos) << text;
    }
    EXPECT_EQ(Exists("LPT1.OUT"), c.written != nullptr && std::string(c.written) == "LPT1.OUT");
  }
}

TEST_F(ReportScreen, MenuIsPutBackFromItsImageAndDrawnAgainAfterTheConfiguration) {
  RunMenu("0");
  ASSERT_TRUE(console::ScreenSaved[2]);
  // A mark in the image shows that the next visit puts the image back instead of drawing.
  console::ScreenBuffers[2][(10 * 80 + 40) * 2] = '#';
  RunMenuUntilKeysEnd("");
  EXPECT_EQ(term.Char(41, 11), '#');
  // The configuration screen changes the colour set: the menu is drawn again in the new colours.
  settings::LastDriveLetter = 'C';
  term.Type("6{Esc}");
  shell::ConfigurationScreen();
  ASSERT_EQ(console::ColourSetIndex, 1);
  RunMenuUntilKeysEnd("");
  EXPECT_EQ(term.Char(41, 11), ' ') << term.Dump();
  EXPECT_EQ(term.Attribute(1, 5), 0x7F);  // Color Group 1, role 10
  EXPECT_EQ(term.Attribute(7, 7), 0x71);  // role 11
}

// ---- Disk files -----------------------------------------------------------------------------

TEST_F(ReportScreen, DiskFilesOfAllThreeListingsByteForByte) {
  BuildFixedCatalogue();
  const std::vector<std::string>& L = kFixedLines;
  struct Case {
    const char* keys;
    const char* selected;  // the name the SELECT VOLUME screen left, or none
    const char* file;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"1DCAT1.TXT{Enter}0", nullptr, "CAT1.TXT",
       {kTitle, "", kDiskFileColumns, kRule, L[0], L[1], L[2], L[3], L[4], L[5], L[6], L[7]}},
      {"2DVOLS.TXT{Enter}0", nullptr, "VOLS.TXT", {kTitle, "", kVolumeColumns, kRule, L[0], L[6]}},
      // The second volume chosen in the SELECT VOLUME screen.
      {"3D{Down}{Enter}SEL.TXT{Enter}0", nullptr, "SEL.TXT", {kTitle, "", kDiskFileColumns, kRule, L[6], L[7]}},
      // The browser left with ESC keeps the earlier choice; it is compared in upper case.
      {"3D{Esc}GAMES.TXT{Enter}0", "\0games      ", "GAMES.TXT",
       {kTitle, "", kDiskFileColumns, kRule, L[6], L[7]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    if (c.selected != nullptr) browse::SelectedVolumeName = std::string(c.selected, 12);
    RunMenu(c.keys);
    EXPECT_EQ(ReadFile(c.file), Joined(c.lines));
  }
}

TEST_F(ReportScreen, DiskFileOfAnEmptyCatalogueHoldsItsHeading) {
  RunMenu("1DEMPTY.TXT{Enter}0");
  EXPECT_EQ(ReadFile("EMPTY.TXT"), Joined({kTitle, "", kDiskFileColumns, kRule}));
}

TEST_F(ReportScreen, DiskFileNamePromptAndProgressInTheMessageBox) {
  BuildFixedCatalogue();
  RunMenuUntilKeysEnd("1DLIST");
  EXPECT_EQ(Shown(3, 15, 22), "\xD5[ Disk File Report ]\xCD") << term.Dump();
  EXPECT_EQ(Shown(4, 17, 39), "Enter Report file name > [LIST        ]");
  EXPECT_EQ(term.Cursor().column, 34);
  EXPECT_EQ(term.Cursor().row, 17);
  RunMenu("1DLIST{Enter}0");
  EXPECT_EQ(ReadFile("LIST"), Joined({kTitle, "", kDiskFileColumns, kRule, kFixedLines[0], kFixedLines[1],
                                      kFixedLines[2], kFixedLines[3], kFixedLines[4], kFixedLines[5],
                                      kFixedLines[6], kFixedLines[7]}));
}

TEST_F(ReportScreen, PlainNameGoesToTheStartupDirectoryAndDriveNameToThatDrivesDirectory) {
  BuildFixedCatalogue();
  std::filesystem::create_directories(root + "/a/SUB");
  std::filesystem::create_directories(root + "/OTHER");
  MakeHost("C=" + root + ";A=" + root + "/a");
  ASSERT_TRUE(dos::ChangeDirectory("A:\\SUB"));
  ASSERT_TRUE(dos::ChangeDirectory("C:\\OTHER"));  // the current directory is not the start-up one
  RunMenu("1DPLAIN.TXT{Enter}1DA:LIST.TXT{Enter}0");
  EXPECT_TRUE(Exists("PLAIN.TXT"));
  EXPECT_FALSE(Exists("OTHER/PLAIN.TXT"));
  EXPECT_TRUE(Exists("a/SUB/LIST.TXT"));
  EXPECT_EQ(ReadFile("a/SUB/LIST.TXT"), ReadFile("PLAIN.TXT"));
}

TEST_F(ReportScreen, DiskFileErrorsAndAnEmptyName) {
  BuildFixedCatalogue();
  // A directory that does not exist: the error box, then back to the reports menu.
  RunMenuUntilKeysEnd("1DNODIR\\R.TXT{Enter}");
  ExpectErrorBox("Path Not Found");
  RunMenu("1DNODIR\\R.TXT{Enter}x0");
  EXPECT_FALSE(Exists("NODIR"));
  // An empty name writes nothing and goes back to the menu.
  const auto countEntries = [&] {
    return std::distance(std::filesystem::directory_iterator(root), std::filesystem::directory_iterator());
  };
  const auto before = countEntries();
  RunMenu("1D{Enter}0");
  EXPECT_EQ(countEntries(), before);
}

TEST_F(ReportScreen, AFullDiskShowsTheErrorAndKeepsWhatWasWritten) {
  BuildNumberedVolume("BIG", 2000);  // about 160 KB of report
  RunMenu("1DWHOLE.TXT{Enter}0");
  const std::string whole = ReadFile("WHOLE.TXT");
  ASSERT_GT(whole.size(), 100000u);
  std::filesystem::create_directory(root + "/full");
  const support::ChildReport report = support::RunInChild(
      [&] { return support::MountTmpfs(root + "/full", "size=16k"); },
      [&] {
        MakeHost("C=" + root + ";D=" + root + "/full");
        term.Type("1DD:PART.TXT{Enter}");
        bool boxShown = false;
        try {
          reports::ReportsMenu();
        } catch (const platform::ScriptExhausted&) {
          boxShown = Shown(28, 14, 28) == "Disk Full or Write Protected";
        }
        std::filesystem::remove(root + "/full/PART.TXT");
        term.Type("1DD:PART.TXT{Enter}x0");  // the key at the error box, then leave
        reports::ReportsMenu();
        const std::string part = ReadFile("full/PART.TXT");
        return std::vector<int>{boxShown, term.ScriptDone(), static_cast<int>(part.size()),
                                whole.compare(0, part.size(), part) == 0};
      });
  if (!report.skipped.empty()) GTEST_SKIP() << report.skipped;
  ASSERT_FALSE(report.failed);
  ASSERT_EQ(report.values.size(), 4u);
  EXPECT_EQ(report.values[0], 1) << "the error box with the disk-full text";
  EXPECT_EQ(report.values[1], 1);
  EXPECT_GT(report.values[2], 1000);
  EXPECT_LT(report.values[2], static_cast<int>(whole.size()));
  EXPECT_EQ(report.values[3], 1) << "what was written is the start of the whole report";
}

// ---- Printer -------------------------------------------------------------------------------

TEST_F(ReportScreen, PrinterPagesOf55LinesUnderNumberedHeadingsThroughVexaLpt1) {
  const std::string target = root + "/printed.prn";
  const char* previous = std::getenv("VEXA_LPT1");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  setenv("VEXA_LPT1", target.c_str(), 1);
  dos::HostOptions options = dos::OptionsFromEnvironment();
  if (saved) setenv("VEXA_LPT1", saved->c_str(), 1); else unsetenv("VEXA_LPT1");
  options.driveMap = "C=" + root;
  options.cwd = root;
  options.home = root;
  options.fixedDate = dos::DosDate{1988, 7, 10, 0};
  reports::ClosePrintDevice();
  host.reset();
  host = std::make_unique<dos::ScopedHost>(options);
  reports::OpenPrintDevice();

  BuildNumberedVolume("BIG", 119);  // the volume line and 119 file lines
  RunMenu("1P{Enter}0");
  std::vector<std::string> lines{Padded("VOL-> BIG         FREE/Files     7K/ 119 ", 80)};
  for (int i = 1; i <= 119; ++i) lines.push_back(NumberedLine(i, "BIG"));
  std::string expected;
  const int pageLines[] = {55, 55, 10};
  std::size_t next = 0;
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    expected += Joined({kTitle + "       Page   " + std::to_string(page), "", kFileColumns, kRule});
    for (int i = 0; i < pageLines[page - 1]; ++i) expected += lines[next++] + "\r\n";
    expected += "\f";
  }
  const std::string printed = ReadFile("printed.prn");
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 3);
  EXPECT_EQ(printed, expected);
}

// The lines of a report file or printer output without their CR LF and form feeds.
std::vector<std::string> OutputLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2) {
    std::string line = output.substr(start, end - start);
    std::erase(line, '\f');
    lines.push_back(line);
  }
  return lines;
}

// The control bytes of a disk's label file reach neither a report file nor the printer: the disk
// is catalogued with "_" for each (CP437 bytes stay). A label that is already in a catalogue
// loaded from its files is the user's, and reports write it as stored.
TEST_F(ReportScreen, ControlBytesOfADiskLabelReachNoReportButALoadedLabelIsKept) {
  WriteFile("disk/.vexa-label", "\x1b]0;T\x07\x1b[2J\x9b\xe9\n");
  WriteFile("disk/A.TXT", "abc");
  reports::ClosePrintDevice();
  MakeHost("B=" + root + "/disk;C=" + root);
  reports::OpenPrintDevice();
  scan::CatalogVolume();
  ASSERT_EQ(catalog::VolumeCount, 1);
  RunMenu("1DLIST.TXT{Enter}1P{Enter}0");
  const std::string label = "_]0;T__[2J\x9b";
  for (const char* file : {"LIST.TXT", "LPT1.OUT"}) {
    SCOPED_TRACE(file);
    const std::vector<std::string> lines = OutputLines(ReadFile(file));
    ASSERT_GE(lines.size(), 6u);
    int volumeLines = 0;
    for (const std::string& line : lines) {
      for (const unsigned char byte : line) EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << line;
      if (line.starts_with("VOL-> " + label + " FREE/Files")) ++volumeLines;
    }
    EXPECT_EQ(volumeLines, 1);
    EXPECT_EQ(lines.back(), Padded("A.TXT              3  " + lines.back().substr(22, 6) + " " + label, 80));
  }

  support::ResetCatalogForTest();
  const std::string stored = "\x1b[31mRED\x07";
  ASSERT_TRUE(support::AddTestVolume({stored, 99, {{"B.TXT", 5, PackDateTime(1988, 7, 4)}}, {}}));
  ASSERT_TRUE(catalog::SaveCatalog());
  support::ResetCatalogForTest();
  ASSERT_TRUE(catalog::LoadCatalog(false));
  RunMenu("1DKEPT.TXT{Enter}0");
  EXPECT_EQ(ReadFile("KEPT.TXT"), Joined({kTitle, "", kDiskFileColumns, kRule,
                                          Padded("VOL-> " + Padded(stored, 11) + " FREE/Files    99K/   1 ", 80),
                                          Padded("B.TXT              5  070488 " + Padded(stored, 11), 80)}));
}

TEST_F(ReportScreen, PrinterReportOfAnEmptyCatalogueIsOnePageWithItsHeading) {
  RunMenu("1P{Enter}0");
  EXPECT_EQ(ReadFile("LPT1.OUT"), Joined({kTitle + "       Page   1", "", kFileColumns, kRule}) + "\f");
}

TEST_F(ReportScreen, PrinterSendsNoPageWithoutLines) {
  // 55 lines of the first volume fill page 1 exactly; the second volume is not listed.
  BuildNumberedVolume("FIRST", 54);
  BuildNumberedVolume("SECOND", 3);
  reports::ReportContext context;
  context.kind = reports::kListSingleVolume;
  context.today = {1988, 7, 10, 0};
  context.volumeLabel = "FIRST      ";
  term.Type("{Enter}");
  reports::PrinterReport(context);
  const std::string printed = ReadFile("LPT1.OUT");
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 1);
  EXPECT_EQ(printed.size(), Joined({kTitle + "       Page   1", "", kFileColumns, kRule}).size() + 55 * 82 + 1);
  EXPECT_EQ(printed.find("Page   2"), std::string::npos);
}

TEST_F(ReportScreen, PrinterReadinessIsCheckedOnLptOnly) {
  BuildFixedCatalogue();
  const std::string broken = root + "/no/such/dir/OUT";
  struct Case {
    int device;
    std::string boxText;  // the error shown, "" for none
  };
  const Case cases[] = {
      {2, " Printer Not Ready"},
      {4, " Printer Not Ready"},
      {5, "Path Not Found"},  // COM1: no check; the failed write is reported
      {1, ""},                // CON: no check; the report goes onto the screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    UsePrinterTargets(broken, broken, broken);
    settings::config.PrintDevice = c.device;
    reports::ClosePrintDevice();
    reports::OpenPrintDevice();
    if (c.boxText.empty()) {
      RunMenu("1P{Enter}0");
      continue;
    }
    RunMenuUntilKeysEnd("1P{Enter}");
    ExpectErrorBox(c.boxText);
    if (c.boxText == " Printer Not Ready") {
      EXPECT_EQ(Shown(4, 19, 34), Padded("", 34)) << "nothing printed\n" << term.Dump();
    }
    RunMenu("1P{Enter}x0");
  }
}

TEST_F(ReportScreen, PrinterPromptsAndTheKeyThatPausesIsNotTheAnswer) {
  BuildNumberedVolume("BIG", 119);
  const std::string heading = Joined({kTitle + "       Page   1", "", kFileColumns, kRule});
  // The prompt before printing, and ESC there: nothing is sent.
  RunMenuUntilKeysEnd("1P");
  EXPECT_EQ(Shown(3, 15, 20), "\xD5[ Printer Report ]\xCD") << term.Dump();
  EXPECT_EQ(Shown(4, 17, 31), "Ready Printer and press any key");
  EXPECT_EQ(Shown(4, 18, 14), "or ESC to quit");
  RunMenu("1P{Esc}0");
  EXPECT_FALSE(Exists("LPT1.OUT"));
  // A key pressed while printing shows the pause prompt.
  term.Type("1P{Enter}");
  term.TypeAhead("x");
  EXPECT_THROW(reports::ReportsMenu(), platform::ScriptExhausted);
  EXPECT_EQ(Shown(4, 17, 46), "press ESC to quit....any other key to continue") << term.Dump();
  reports::ClosePrintDevice();  // the run broken off by the test left its job open
  reports::OpenPrintDevice();
  // ESC as the pausing key is dropped; the next key goes on with the printing.
  std::filesystem::remove(root + "/LPT1.OUT");
  term.Type("1P{Enter}");
  term.TypeAhead("{Esc}");
  RunMenu("y0");
  const std::string printed = ReadFile("LPT1.OUT");
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 3);
  EXPECT_EQ(printed.size(), 3 * heading.size() + 120 * 82 + 3);
  // ESC as the answer stops: what was sent stays printed.
  std::filesystem::remove(root + "/LPT1.OUT");
  term.Type("1P{Enter}");
  term.TypeAhead("x");
  RunMenu("{Esc}0");
  EXPECT_EQ(ReadFile("LPT1.OUT"), heading);
}

// The heading alone fits the pipe, so only the end of the job can tell that the command never
// read it: the fault is shown all the same, and the next report starts a new command.
TEST_F(ReportScreen, PrinterCommandThatEndsWithoutReadingShowsAWriteFault) {
  UsePrinterCommand("sleep 0.2");
  for (int report = 1; report <= 2; ++report) {
    SCOPED_TRACE(report);
    RunMenuUntilKeysEnd("1P{Enter}");
    ExpectErrorBox("Fault Writing to Device");
    RunMenu("1P{Enter}x0");
    EXPECT_EQ(dos::PendingIoResult(), 0);
  }
}

// ESC at the pause gives a command that reads what was sent: it gets the end of its input and
// ends by itself, so the start of the report is printed, as on a printer.
TEST_F(ReportScreen, PrinterCommandGetsWhatWasSentWhenEscQuits) {
  BuildNumberedVolume("BIG", 119);
  UsePrinterCommand("cat >'" + root + "/piped.prn'");
  term.Type("1P{Enter}");
  term.TypeAhead("x");
  RunMenu("{Esc}0");
  EXPECT_EQ(ReadFile("piped.prn"), Joined({kTitle + "       Page   1", "", kFileColumns, kRule}));
  EXPECT_EQ(dos::PendingIoResult(), 0);
}

// A command that takes the heading but never reads it nor ends: at the end of the job the keys
// still pause the printing, ESC there stops the command (reaped, no zombie), and the reports
// menu comes back with no error. Run in a child with an alarm, so a wait that hangs fails.
TEST_F(ReportScreen, PrinterCommandThatNeverEndsIsStoppedByEscAtThePause) {
  const std::string pidFile = root + "/printer.pid";
  UsePrinterCommand("echo $$ >'" + pidFile + "'; exec sleep 1000");
  // Runs the reports menu until the keys run out; the command's process number.
  const auto printUntilKeysEnd = [&](std::string_view ahead, std::string_view after) {
    std::filesystem::remove(pidFile);
    term.Type("1P{Enter}");
    term.TypeAhead(ahead);
    term.Type(after);
    try {
      reports::ReportsMenu();
    } catch (const platform::ScriptExhausted&) {
    }
    return support::WaitForPidFile(pidFile);
  };
  const support::ChildReport report = support::RunInChild(
      [] { return support::EndChildAfter(20); },
      [&] {
        const pid_t paused = printUntilKeysEnd("x", "");
        const bool promptShown = Shown(4, 17, 46) == "press ESC to quit....any other key to continue";
        const bool running = support::ProcessState(paused) != 0;
        dos::AbandonPrintJob(reports::PrinterStream);
        const pid_t quit = printUntilKeysEnd("x", "{Esc}");
        return std::vector<int>{promptShown, running, support::ProcessState(paused), quit > 0,
                                support::ProcessState(quit), Shown(22, 13, 12) == "Your choice ",
                                Shown(4, 14, 5) == "ERROR", dos::PendingIoResult()};
      });
  ASSERT_FALSE(report.failed) << "the report hung (ended by its alarm) or crashed";
  ASSERT_EQ(report.values.size(), 8u);
  EXPECT_EQ(report.values[0], 1) << "a key at the end of the job shows the pause prompt";
  EXPECT_EQ(report.values[1], 1) << "the command still ran then";
  EXPECT_EQ(report.values[2], 0) << "giving the job up stopped and reaped it";
  EXPECT_EQ(report.values[3], 1) << "the second report started a command";
  EXPECT_EQ(report.values[4], 0) << "ESC at the pause stopped it: gone, not a zombie";
  EXPECT_EQ(report.values[5], 1) << "the reports menu waits for a choice";
  EXPECT_EQ(report.values[6], 0) << "no error box";
  EXPECT_EQ(report.values[7], 0);
}

// ---- Single volume on the screen -------------------------------------------------------------

class ReportScreenListing : public ReportScreen {
 protected:
  void SetUp() override {
    ReportScreen::SetUp();
    context.kind = reports::kListSingleVolume;
    context.today = {1988, 7, 10, 0};
    context.volumeLabel = "WORK       ";
  }
  // The listing on keys that end while it waits (true), or that it takes all (false).
  bool ListUntilKeysEnd(std::string_view keys) {
    term.Type(keys);
    try {
      reports::ScreenVolumeReport(context);
    } catch (const platform::ScriptExhausted&) {
      return true;
    }
    return false;
  }
  reports::ReportContext context;
};

TEST_F(ReportScreenListing, FortyLinesShowSeventeenThenTwentyOneThenTwo) {
  BuildNumberedVolume("WORK", 39);
  ASSERT_TRUE(support::AttachTestComment(2, std::string(40, 'c')));  // a line of 80 characters
  std::vector<std::string> lines{Padded("VOL-> WORK        FREE/Files     7K/  39 ", 80)};
  for (int i = 1; i <= 39; ++i) lines.push_back(NumberedLine(i, "WORK"));
  lines[1] = lines[1].substr(0, 42) + std::string(38, 'c');
  struct Case {
    const char* keys;
    int firstLine;  // index of the line on the first listing row
    int firstRow;   // the screen row of that line
    int count;
    bool more;
  };
  const Case cases[] = {
      {"", 0, 6, 17, true},
      {"{Down}", 17, 2, 21, true},  // a key without a character counts by its scan code
      {"x ", 38, 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("keys '") + c.keys + "'");
    ASSERT_TRUE(ListUntilKeysEnd(c.keys));
    for (int i = 0; i < c.count; ++i) {
      const int row = c.firstRow + i;
      EXPECT_EQ(Shown(2, row, 78), lines[static_cast<std::size_t>(c.firstLine + i)].substr(0, 77) + " ")
          << "row " << row << "\n" << term.Dump();
    }
    if (!c.more) {
      EXPECT_EQ(Shown(2, c.firstRow + c.count, 78), Padded("", 78));
    }
    EXPECT_EQ(Shown(2, 23, 8), c.more ? "- more -" : "        ") << term.Dump();
  }
  // The heading on the first page only, in the frame of the browser screens.
  ASSERT_TRUE(ListUntilKeysEnd(""));
  EXPECT_EQ(term.Row(1), "\xD5" + std::string(78, '\xCD') + "\xB8");
  EXPECT_EQ(Shown(2, 2, 78), Padded(kTitle, 78));
  EXPECT_EQ(Shown(2, 3, 78), Padded("", 78));
  EXPECT_EQ(Shown(2, 4, 78), Padded(kFileColumns, 78));
  EXPECT_EQ(Shown(2, 5, 78), std::string(77, '-') + " ");
  EXPECT_EQ(term.Attribute(1, 1), 0x0F);  // monochrome: frame role 13
  EXPECT_EQ(term.Attribute(2, 6), 0x07);  // text role 18
  // The last key after the listing, and ESC at "- more -", both end it.
  EXPECT_FALSE(ListUntilKeysEnd("xxy"));
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_FALSE(ListUntilKeysEnd("{Esc}"));
  EXPECT_TRUE(term.ScriptDone());
}

TEST_F(ReportScreenListing, ChosenThroughTheMenuAndTheSelectVolumeScreen) {
  BuildFixedCatalogue();
  RunMenuUntilKeysEnd("3S{Down}{Enter}");
  EXPECT_EQ(Shown(2, 6, 78), kFixedLines[6].substr(0, 77) + " ") << term.Dump();
  EXPECT_EQ(Shown(2, 7, 78), kFixedLines[7].substr(0, 77) + " ");
  EXPECT_EQ(Shown(2, 8, 78), Padded("", 78));
  RunMenu("3S{Down}{Enter}x0");
}

TEST_F(ReportScreenListing, EveryFullPageAsksForMoreAlsoWhenTheListingEndsOnIt) {
  struct Case {
    int lines;    // listing lines: the volume entry and lines - 1 files
    int prompts;  // "- more -" shown before the listing waits for its last key
  };
  const Case cases[] = {{16, 0}, {17, 1}, {18, 1}, {38, 2}, {39, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " lines");
    catalog::ResetCatalogState();
    BuildNumberedVolume("WORK", c.lines - 1);
    for (int answered = 0; answered < c.prompts; ++answered) {
      ASSERT_TRUE(ListUntilKeysEnd(std::string(static_cast<std::size_t>(answered), 'x')));
      EXPECT_EQ(Shown(2, 23, 8), "- more -") << "prompt " << answered + 1 << "\n" << term.Dump();
    }
    // All prompts answered: the listing waits for its last key with no prompt.
    ASSERT_TRUE(ListUntilKeysEnd(std::string(static_cast<std::size_t>(c.prompts), 'x')));
    EXPECT_EQ(Shown(2, 23, 8), "        ") << term.Dump();
    const int pageLines = c.prompts == 0 ? c.lines : (c.lines - 17) % 21;
    const int firstRow = c.prompts == 0 ? 6 : 2;
    for (int row = firstRow + pageLines; row <= 23; ++row) {
      EXPECT_EQ(Shown(2, row, 78), Padded("", 78)) << "row " << row << "\n" << term.Dump();
    }
    if (pageLines > 0) {
      EXPECT_EQ(Shown(2, firstRow + pageLines - 1, 78), NumberedLine(c.lines - 1, "WORK").substr(0, 77) + " ");
    }
    EXPECT_FALSE(ListUntilKeysEnd(std::string(static_cast<std::size_t>(c.prompts) + 1, 'x')));
    EXPECT_TRUE(term.ScriptDone());
  }
  // ESC at the prompt of a page the last line filled ends the listing at once.
  catalog::ResetCatalogState();
  BuildNumberedVolume("WORK", 16);
  EXPECT_FALSE(ListUntilKeysEnd("{Esc}"));
  EXPECT_TRUE(term.ScriptDone());
}

TEST_F(ReportScreenListing, VolumeIsTakenFromTheSelectionInUpperCase) {
  struct Case {
    std::string selected;
    std::string label;
  };
  const Case cases[] = {
      {std::string("\0work       ", 12), "WORK       "},
      {std::string("\0Spare", 6), "SPARE      "},
      {"", std::string(11, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    browse::SelectedVolumeName = c.selected;
    context.inVolume = true;
    term.Type("{Esc}");  // leaves the SELECT VOLUME screen without a new choice
    reports::ChooseReportVolume(context);
    EXPECT_EQ(context.volumeLabel, c.label);
    EXPECT_FALSE(context.inVolume);
  }
}

}  // namespace
}  // namespace vexa
