// The configuration: the screen at exact cells in each colour set, every item, the file
// written by item 9, and VEXA.CFG read at start-up (good, damaged and hand-made files).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "catalog/store.h"
#include "console/colours.h"
#include "console/direct.h"
#include "platform/console.h"
#include "platform/dos_faults.h"
#include "reports/print_device.h"
#include "settings/settings.h"
#include "shell/configuration.h"
#include "shell/exit.h"
#include "shell/main_menu.h"
#include "support/shell_fixture.h"

namespace vexa {
namespace {

class Configuration : public support::ShellTest {
 protected:
  void SetUp() override {
    support::ShellTest::SetUp();
    shell::StartProgram();
    settings::TakeDefaultSettings();
    settings::LastDriveLetter = 'E';
    reports::OpenPrintDevice();
  }
  void TearDown() override {
    reports::ClosePrintDevice();
    support::ShellTest::TearDown();
  }
  // Runs the screen on the keys, which must leave it.
  void RunScreen(std::string_view keys) {
    term.Type(keys);
    shell::ConfigurationScreen();
    EXPECT_TRUE(term.ScriptDone());
  }
  // Runs the screen on keys that do not leave it; the screen stays as last shown.
  void RunUntilKeysEnd(std::string_view keys) {
    term.Type(keys);
    EXPECT_THROW(shell::ConfigurationScreen(), platform::ScriptExhausted);
  }
  std::string Shown(int column, int row, std::size_t length) const {
    return term.Row(row).substr(static_cast<std::size_t>(column - 1), length);
  }
};

TEST_F(Configuration, ScreenAtExactCellsInEachColourSet) {
  struct Case {
    int set;
    std::uint8_t frame, label, value;
  };
  const Case cases[] = {{1, 0x7F, 0x71, 0x70}, {2, 0x06, 0x02, 0x07}, {3, 0x70, 0x07, 0x0F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    console::ColourSetIndex = c.set;
    RunUntilKeysEnd("");
    const std::string title = "[Configure Vexa - Press Item number to Change - <ESC> to exit]";
    EXPECT_EQ(Shown(7, 7, 67), "\xD5" + title + "\xCD\xCD\xCD\xB8") << term.Dump();
    EXPECT_EQ(Shown(7, 19, 67), "\xD4" + std::string(65, '\xCD') + "\xBE");
    const std::vector<std::tuple<int, int, std::string>> texts{
        {10, 9, "1) Catalog Drive and Path: "}, {37, 9, "C:\\CATALOG"},
        {10, 11, "2) Default Catalog Name: "},  {35, 11, "CAT"},
        {51, 11, "6) "},                        {54, 11, std::string(console::kColourSetNames[c.set - 1])},
        {10, 13, "3) Read Disks From Drive: "}, {36, 13, "B:"},
        {10, 15, "4) Auto Load (Y/S/B/N): "},   {34, 15, "N"},
        {10, 17, "5) Print Device: "},          {27, 17, "LPT1    "},
        {51, 17, "9) Save Changes"},
    };
    for (const auto& [column, row, text] : texts) {
      EXPECT_EQ(Shown(column, row, text.size()), text) << "at " << column << "," << row << "\n" << term.Dump();
    }
    EXPECT_EQ(term.Attribute(7, 7), c.frame);
    EXPECT_EQ(term.Attribute(10, 9), c.label);
    EXPECT_EQ(term.Attribute(37, 9), c.value);
    EXPECT_EQ(term.Attribute(54, 11), c.value);
    EXPECT_EQ(term.Attribute(9, 8), c.label);  // the cleared interior
    EXPECT_FALSE(term.Cursor().visible);
  }
}

TEST_F(Configuration, ReadDriveCyclesUpToTheLastDriveAndBackToA) {
  const char expected[] = {'C', 'D', 'E', 'A', 'B', 'C'};
  for (char drive : expected) {
    RunScreen("3{Esc}");
    EXPECT_EQ(settings::config.ReadDrive, drive);
  }
  RunUntilKeysEnd("3");
  EXPECT_EQ(Shown(36, 13, 2), "D:") << term.Dump();
}

TEST_F(Configuration, AutoLoadCyclesAndAnUnknownLetterBecomesN) {
  const struct {
    char from, to;
  } cases[] = {{'Y', 'S'}, {'S', 'B'}, {'B', 'N'}, {'N', 'Y'}, {'Q', 'N'}, {'\0', 'N'}};
  for (const auto& c : cases) {
    settings::config.AutoLoad = c.from;
    RunScreen("4{Esc}");
    EXPECT_EQ(settings::config.AutoLoad, c.to) << "from " << c.from;
  }
}

TEST_F(Configuration, PrintDeviceCyclesThroughTheSixDevicesAndReopensTheStream) {
  const char* expected[] = {"LPT2    ", "LPT3    ", "COM1    ", "COM2    ", "CON     ", "LPT1    "};
  for (const char* shown : expected) {
    RunUntilKeysEnd("5");
    EXPECT_EQ(Shown(27, 17, 8), shown) << term.Dump();
    term.Type("{Esc}");
    shell::ConfigurationScreen();
  }
  EXPECT_EQ(settings::config.PrintDevice, 2);
  dos::WriteLine(reports::PrinterStream, "printed");
  reports::ClosePrintDevice();
  EXPECT_EQ(dos::TakeIoResult(), 0);
  EXPECT_EQ(ReadFile("LPT1.OUT"), "printed\r\n");
  reports::OpenPrintDevice();
}

TEST_F(Configuration, ColourSetChangesAtOnceAndTheMenuFollows) {
  RunUntilKeysEnd("6");  // 3 -> 1
  EXPECT_EQ(console::ColourSetIndex, 1);
  EXPECT_EQ(term.Attribute(7, 7), 0x7F) << "the screen is drawn again in the new set";
  EXPECT_EQ(Shown(54, 11, 13), "Color Group 1");

  // Through the menu: choice 9, item 6 twice (1 -> 2 -> 3 -> 1 from monochrome), then the
  // menu is drawn in full in the new colours.
  console::ColourSetIndex = 3;
  platform::ScriptedTerminal menu;
  crt::AttachTerminal(&menu);
  console::ResetScreenBufferState();
  menu.Type("96{Esc}");
  shell::StartProgram();
  EXPECT_THROW(shell::RunMainMenu(), platform::ScriptExhausted);
  EXPECT_EQ(menu.Attribute(1, 5), 0x17) << menu.Dump();  // menu frame in set 1
  EXPECT_EQ(menu.Attribute(10, 7), 0x1E);
  crt::AttachTerminal(&term);
}

// NO_COLOR (set and not empty) puts the monochrome set in force whatever VEXA.CFG says; the set
// chosen is still shown, changed by item 6 and saved, so the file is not rewritten by it.
TEST_F(Configuration, NoColourShowsMonochromeAndKeepsTheChosenSet) {
  const struct {
    const char* value;
    bool requested;
  } values[] = {{nullptr, false}, {"", false}, {"1", true}, {"0", true}, {"no", true}};
  for (const auto& v : values) EXPECT_EQ(console::NoColourRequested(v.value), v.requested) << (v.value ? v.value : "unset");

  WriteFile("VEXA.CFG", "C:\\CATALOG\r\nCAT\r\nB\r\nN\r\n2\r\n1\r\n");
  console::NoColour = true;
  platform::ScriptedTerminal startup;
  crt::AttachTerminal(&startup);
  shell::ReadConfiguration();
  crt::AttachTerminal(&term);
  EXPECT_EQ(console::ColourSetIndex, 1);
  EXPECT_EQ(console::ActiveColourSet(), 3);

  RunUntilKeysEnd("");
  EXPECT_EQ(Shown(54, 11, 13), "Color Group 1") << term.Dump();
  EXPECT_EQ(term.Attribute(7, 7), 0x70) << "the frame in the monochrome set";
  EXPECT_EQ(term.Attribute(37, 9), 0x0F);
  term.Type("{Esc}");
  shell::ConfigurationScreen();

  RunScreen("69{Esc}");
  EXPECT_EQ(Shown(54, 11, 13), "Color Group 2") << term.Dump();
  EXPECT_EQ(term.Attribute(7, 7), 0x70);
  EXPECT_EQ(ReadFile("VEXA.CFG"), "C:\\CATALOG\r\nCAT\r\nB\r\nN\r\n2\r\n2\r\n");

  // The main menu, too, is drawn in the monochrome set (its frame is 0x0F there, 0x17 in set 1).
  console::ColourSetIndex = 1;
  platform::ScriptedTerminal menu;
  crt::AttachTerminal(&menu);
  console::ResetScreenBufferState();
  menu.Type("");
  shell::StartProgram();
  EXPECT_THROW(shell::RunMainMenu(), platform::ScriptExhausted);
  EXPECT_EQ(menu.Attribute(1, 5), 0x0F) << menu.Dump();
  crt::AttachTerminal(&term);
  console::NoColour = false;
}

TEST_F(Configuration, CatalogNameWithAnExtensionIsRefusedUntilItHasNone) {
  RunUntilKeysEnd("2a.b{Enter}");
  EXPECT_EQ(Shown(28, 14, 41), "Do Not put an Extension on the File Name!") << term.Dump();
  EXPECT_EQ(Shown(28, 15, 27), "Press any key to try again.") << term.Dump();

  term.Type("2a.b{Enter}" "x" "notes{Enter}{Esc}");
  shell::ConfigurationScreen();
  EXPECT_EQ(settings::config.CatalogName, "NOTES");
  EXPECT_TRUE(term.ScriptDone());
}

TEST_F(Configuration, CatalogPathIsStoredInUpperCaseAndSetsTheDrive) {
  RunScreen("1d:\\data\\cat{Enter}{Esc}");
  EXPECT_EQ(settings::config.CatalogPath, "D:\\DATA\\CAT");
  EXPECT_EQ(settings::CatalogDrive, 'D');
  RunScreen("1\\nodrive{Enter}{Esc}");
  EXPECT_EQ(settings::config.CatalogPath, "\\NODRIVE");
  EXPECT_EQ(settings::CatalogDrive, 'D') << "a path without a drive keeps the drive";
}

TEST_F(Configuration, SaveWritesTheSixLinesIntoTheStartupDirectory) {
  RunScreen("9{Esc}");
  EXPECT_EQ(ReadFile("VEXA.CFG"), "C:\\CATALOG\r\nCAT\r\nB\r\nN\r\n2\r\n3\r\n");
}

TEST_F(Configuration, StartupReadsTheFileOrTakesDefaults) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: no file
    std::string path, catalogName;
    char drive, readDrive, autoLoad;
    int device, colours;
    bool errorShown;
  };
  const Case cases[] = {
      {"missing", nullptr, "C:\\CATALOG", "CAT", 'C', 'B', 'N', 2, 3, false},
      {"crlf", "d:\\cats\r\nHOME\r\nA\r\nS\r\n1\r\n2\r\n", "d:\\cats", "HOME", 'D', 'A', 'S', 1, 2, false},
      {"lf only", "E:\\X\nMINE\nC\nN\n3\n1\n", "E:\\X", "MINE", 'E', 'C', 'N', 3, 1, false},
      {"no drive letter", "\\CATS\r\nCAT\r\nB\r\nN\r\n2\r\n3\r\n", "\\CATS", "CAT", '\0', 'B', 'N', 2, 3, false},
      {"out of range", "C:\\C\r\nCAT\r\nB\r\nQ\r\n9\r\n7\r\n", "C:\\C", "CAT", 'C', 'B', 'N', 2, 3, false},
      {"long lines cut", "C:\\0123456789012345678901234567890123456789XYZ\r\nABCDEFGHIJKLMNOP\r\nB\r\nN\r\n2\r\n3\r\n",
       "C:\\0123456789012345678901234567890123456", "ABCDEFGHIJKL", 'C', 'B', 'N', 2, 3, false},
      {"a second CR kept", "X:\r\r\nCAT\r\r\nB\r\nN\r\n2\r\n3\r\n", "X:\r", "CAT\r", 'X', 'B', 'N', 2, 3, false},
      {"not a number", "D:\\X\r\nCAT\r\nA\r\nY\r\nLPT\r\n1\r\n", "C:\\CATALOG", "CAT", 'C', 'B', 'N', 2, 3, true},
      {"too short", "D:\\X\r\nCAT\r\n", "C:\\CATALOG", "CAT", 'C', 'B', 'N', 2, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(std::filesystem::path(root) / "VEXA.CFG");
    if (c.file != nullptr) WriteFile("VEXA.CFG", c.file);
    settings::ResetSettingsState();
    console::ResetColourState();
    platform::ScriptedTerminal fresh(c.errorShown ? "x" : "");
    crt::AttachTerminal(&fresh);
    reports::ClosePrintDevice();
    shell::ReadConfiguration();
    EXPECT_TRUE(fresh.ScriptDone()) << "the error box waits for one key exactly when a line is bad";
    if (c.errorShown) {
      EXPECT_EQ(fresh.Row(13).substr(26, 6), "\xD5" "ERROR") << fresh.Dump();
    }
    EXPECT_EQ(settings::config.CatalogPath, c.path);
    EXPECT_EQ(settings::config.CatalogName, c.catalogName);
    EXPECT_EQ(settings::CatalogDrive, c.drive);
    EXPECT_EQ(settings::config.ReadDrive, c.readDrive);
    EXPECT_EQ(settings::config.AutoLoad, c.autoLoad);
    EXPECT_EQ(settings::config.PrintDevice, c.device);
    EXPECT_EQ(console::ColourSetIndex, c.colours);
    EXPECT_EQ(static_cast<char>(catalog::SortKind), 'U');
    EXPECT_EQ(dos::PendingIoResult(), 0);
    crt::AttachTerminal(&term);
  }
}

// The memory this process holds in RAM, in bytes.
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// A VEXA.CFG that is one line without end, 32 MiB of zero bytes (a sparse file), is read past
// within a small memory budget: once 16 MiB of it have come in, the program has grown by less
// than 4 MiB (a reader that keeps the line, and searches it again at every read, holds all 16
// by then). That read then fails, so the test ends there: the error is shown, defaults apply.
TEST_F(Configuration, AHugeLineIsReadPastWithinASmallMemoryBudget) {
  constexpr int kReadsBeforeFailure = 4096;  // reads of 4 KiB
  const std::string path = root + "/VEXA.CFG";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{32} << 20), 0);
  close(fd);
  settings::config.CatalogPath = "X:\\CHANGED";
  long grown = -1;
  const long before = ResidentBytes();
  platform::ScriptedTerminal fresh("x");
  crt::AttachTerminal(&fresh);
  reports::ClosePrintDevice();
  {
    dos::ScopedFault fault({dos::FaultKind::Read, kReadsBeforeFailure, EIO, false,
                            [&] { grown = ResidentBytes() - before; }});
    shell::ReadConfiguration();
  }
  crt::AttachTerminal(&term);
  EXPECT_TRUE(fresh.ScriptDone()) << "one error box, one key";
  ASSERT_GE(grown, 0) << "the read that fails was reached";
  EXPECT_LT(grown, long{4} << 20) << "the program grew by " << grown << " bytes reading the line";
  EXPECT_EQ(settings::config.CatalogPath, "C:\\CATALOG");
  EXPECT_EQ(dos::PendingIoResult(), 0);
}

}  // namespace
}  // namespace vexa
