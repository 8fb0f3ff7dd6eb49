// The main menu on the scripted terminal: header, menu and status panel at exact cells in two
// colour sets, the choice keys, the exit question, and the leaving screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/store.h"
#include "console/direct.h"
#include "console/frames.h"
#include "console/text.h"
#include "platform/console.h"
#include "platform/dos_faults.h"
#include "settings/settings.h"
#include "shell/exit.h"
#include "shell/main_menu.h"
#include "support/catalog_fixture.h"
#include "support/shell_fixture.h"

namespace vexa {
namespace {

std::string Framed(std::string_view inside) {
  std::string row = "\xB3" + std::string(inside);
  row.resize(79, ' ');
  return row + "\xB3";
}

std::string TopLine(std::string_view title, int width = 80) {
  std::string row = "\xD5" + std::string(title);
  row.append(static_cast<std::size_t>(width - 1) - row.size(), '\xCD');
  return row + "\xB8";
}

std::string BottomLine() { return "\xD4" + std::string(78, '\xCD') + "\xBE"; }

const std::string kVersionRow = Framed(std::string(25, ' ') + "Vexa  Version 1.00   7/10/88");

class MainMenu : public support::ShellTest {
 protected:
  // Runs the program to its end on the typed keys; returns the exit code.
  int Run(std::string_view keys) {
    term.Type(keys);
    shell::StartProgram();
    return shell::RunMainMenu();
  }
  // The row of the screen last shown while the program waited.
  std::string Shown(int row) const { return term.Row(row); }
};

TEST_F(MainMenu, DrawsHeaderMenuAndStatusPanelAtExactCells) {
  ASSERT_EQ(Run("0"), 0);
  const std::vector<std::pair<int, std::string>> rows{
      {1, TopLine("")},
      {2, kVersionRow},
      {4, BottomLine()},
      {5, TopLine("[ Main Menu ]")},
      {6, Framed("")},
      {7, Framed("  Options:    1) Load Catalog              6) Add/chg comments")},
      {8, Framed("              2) Catalog a vol (disk)      7) Show/Delete Vol")},
      {9, Framed("              3) Sort Catalog              8) Reports")},
      {10, Framed("              4) Save Catalog              9) Config Vexa")},
      {11, Framed("              5) Add/Chg vol name          0) Exit to DOS")},
      {12, Framed("")},
      {13, Framed("                    Your choice ")},
      {19, Framed("")},
      {20, "\xB3" + std::string(78, '\xC4') + "\xB3"},
      {21, Framed("  catalog in [C]       catalog [CAT     ]          total files [   0]")},
      {22, Framed("  disks   in [B]       volume  [           ]     total volumes [   0]")},
      {23, Framed("       sort  [U]     memory available for 4000 files or 4000 comments")},
      {24, BottomLine()},
      {25, std::string(80, ' ')},
  };
  for (const auto& [row, text] : rows) EXPECT_EQ(Shown(row), text) << "row " << row << "\n" << term.Dump();
  EXPECT_EQ(Shown(3).substr(0, 1), "\xB3");
  EXPECT_EQ(term.Cursor().column, 35);  // the choice is read at window column 34, row 8
  EXPECT_EQ(term.Cursor().row, 13);
  EXPECT_TRUE(term.Cursor().visible);
  // Monochrome: frames white on black, texts light grey.
  EXPECT_EQ(term.Attribute(1, 1), 0x0F);
  EXPECT_EQ(term.Attribute(30, 2), 0x07);
  EXPECT_EQ(term.Attribute(1, 5), 0x0F);
  EXPECT_EQ(term.Attribute(10, 20), 0x0F);
  EXPECT_EQ(term.Attribute(10, 7), 0x07);
}

TEST_F(MainMenu, ColourSetFromTheConfigurationColoursEveryPart) {
  WriteFile("VEXA.CFG", "C:\\CATALOG\r\nCAT\r\nB\r\nN\r\n2\r\n1\r\n");
  ASSERT_EQ(Run("0"), 0);
  const std::vector<std::tuple<int, int, int>> cells{
      {1, 1, 0x04},   // header frame, red on black
      {30, 2, 0x0E},  // header text, yellow
      {1, 5, 0x17},   // menu frame, grey on blue
      {10, 20, 0x17}, // the rule
      {10, 7, 0x1E},  // options, yellow on blue
      {10, 21, 0x1F}, // status panel, white on blue
      {10, 23, 0x1E}, // sort line in the options' colours
  };
  for (const auto& [column, row, attribute] : cells) {
    EXPECT_EQ(term.Attribute(column, row), attribute) << "cell " << column << "," << row;
  }
}

TEST_F(MainMenu, LeavingKeepsTheHeaderAndPutsTheCursorOnRowFive) {
  ASSERT_EQ(Run("0"), 0);
  EXPECT_EQ(Cells(1), TopLine(""));
  EXPECT_EQ(Cells(2), kVersionRow);
  EXPECT_EQ(Cells(4), BottomLine());
  for (int row = 5; row <= 25; ++row) EXPECT_EQ(Cells(row), std::string(80, ' ')) << Dump();
  EXPECT_EQ(crt::CursorScreenColumn(), 1);
  EXPECT_EQ(crt::CursorScreenRow(), 5);
  EXPECT_EQ(Attr(40, 10), 0x07);
}

TEST_F(MainMenu, ChoiceKeysFollowTheScanCodeRule) {
  struct Case {
    const char* keys;
    bool leaves;
  };
  // Letters and keys whose scan codes are not digits are ignored; Alt+B (scan 30h) is "0".
  const Case cases[] = {
      {"x{F1}{Down}{Enter}0", true},
      {"{Alt+B}", true},
      {"{Esc}", true},
      {"3", false},  // a command, then back at the menu: the script runs out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    support::ResetCatalogForTest();
    platform::ScriptedTerminal fresh;
    crt::AttachTerminal(&fresh);
    console::ResetScreenBufferState();
    fresh.Type(c.keys);
    shell::StartProgram();
    if (c.leaves) {
      EXPECT_EQ(shell::RunMainMenu(), 0);
      EXPECT_TRUE(fresh.ScriptDone());
    } else {
      EXPECT_THROW(shell::RunMainMenu(), platform::ScriptExhausted);
      EXPECT_NE(fresh.Row(13).find("Your choice"), std::string::npos) << fresh.Dump();
    }
    crt::AttachTerminal(&term);
  }
}

TEST_F(MainMenu, StatusPanelShowsTheLiveFigures) {
  support::VolumeSpec volume{"WORK DISK", 120, {{"A.TXT", 10, 0}, {"B.TXT", 20, 0}}, {{"SRC", {{"C.CPP", 5, 0}}}}};
  shell::StartProgram();
  ASSERT_TRUE(support::AddTestVolume(volume));
  catalog::CurrentVolumeName = "WORK DISK";
  settings::config.CatalogName = "VERYLONGNAME";
  catalog::CatalogSaved = true;  // leave without the exit question
  term.Type("0");
  // The first pass reads the configuration; keep the name by writing it there.
  WriteFile("VEXA.CFG", "C:\\CATALOG\r\nVERYLONGNAME\r\nD\r\nN\r\n2\r\n3\r\n");
  ASSERT_EQ(shell::RunMainMenu(), 0);
  EXPECT_EQ(Shown(21), Framed("  catalog in [C]       catalog [VERYLONG]          total files [   4]")) << term.Dump();
  EXPECT_EQ(Shown(22), Framed("  disks   in [D]       volume  [  WORK DISK]     total volumes [   1]")) << term.Dump();
  EXPECT_NE(Shown(23).find("memory available for 3995 files or 3995 comments"), std::string::npos) << term.Dump();
}

TEST_F(MainMenu, ExitQuestionKeys) {
  struct Case {
    const char* keys;
    const char* catalogPath;  // where the save goes
    bool leaves;
    bool savedAfter;
    bool filesWritten;
  };
  // With unsaved work the question comes; ESC goes back to the menu (where the script ends);
  // N leaves without saving; Y or any other key saves and leaves; a save that cannot
  // complete (an unmapped drive: the error box takes one key) keeps the program running with
  // the work still unsaved.
  const Case cases[] = {
      {"0{Esc}", "C:\\CATALOG", false, false, false},
      {"0n", "C:\\CATALOG", true, true, false},
      {"{Esc}N", "C:\\CATALOG", true, true, false},
      {"0y", "C:\\CATALOG", true, true, true},
      {"0{F3}", "C:\\CATALOG", true, true, true},
      {"0yx", "Q:\\CATALOG", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::filesystem::remove_all(std::filesystem::path(root) / "CATALOG");
    WriteFile("VEXA.CFG", std::string(c.catalogPath) + "\r\nCAT\r\nB\r\nN\r\n2\r\n3\r\n");
    support::ResetCatalogForTest();
    platform::ScriptedTerminal fresh;
    crt::AttachTerminal(&fresh);
    console::ResetScreenBufferState();
    console::ResetFrameState();
    shell::StartProgram();
    ASSERT_TRUE(support::AddTestVolume({"DISK", 1, {{"A", 1, 0}}, {}}));
    fresh.Type(c.keys);
    if (c.leaves) {
      EXPECT_EQ(shell::RunMainMenu(), 0) << fresh.Dump();
    } else {
      EXPECT_THROW(shell::RunMainMenu(), platform::ScriptExhausted);
      EXPECT_NE(fresh.Row(13).find("Your choice"), std::string::npos) << fresh.Dump();
    }
    EXPECT_TRUE(fresh.ScriptDone());
    EXPECT_EQ(catalog::CatalogSaved, c.savedAfter);
    EXPECT_EQ(std::filesystem::exists(std::filesystem::path(root) / "CATALOG" / "CAT.DAT"), c.filesWritten);
    crt::AttachTerminal(&term);
  }
}

// A damaged default catalogue loaded at start-up: its error box stands over the header, the
// menu, the status panel and the Loading box, all drawn before it, not over a blank screen;
// after the key the menu is back whole, and nothing was loaded.
TEST_F(MainMenu, AutoLoadErrorBoxStandsOverTheDrawnMenu) {
  shell::StartProgram();
  ASSERT_TRUE(support::AddTestVolume({"DISK", 1, {{"A.TXT", 1, 0}}, {}}));
  const catalog::CatalogImage image = catalog::TakeCatalogImage();
  catalog::Bytes index = catalog::EncodeIndexFile(image);
  index[1] = 0xFF;  // a slot count no catalogue has
  index[2] = 0x7F;
  const catalog::Bytes data = catalog::EncodeDataFile(image);
  WriteFile("CATALOG/CAT.IND", std::string(index.begin(), index.end()));
  WriteFile("CATALOG/CAT.DAT", std::string(data.begin(), data.end()));
  WriteFile("VEXA.CFG", "C:\\CATALOG\r\nCAT\r\nB\r\nY\r\n2\r\n3\r\n");
  support::ResetCatalogForTest();
  EXPECT_THROW(Run(""), platform::ScriptExhausted);  // waiting for the error box's key
  const std::string errorTop = "\xD5" "ERROR" + std::string(46, '\xCD') + "\xB8";
  const std::string choiceRow = Framed("                    Your choice ");
  const std::vector<std::pair<int, std::string>> rows{
      {1, TopLine("")},
      {2, kVersionRow},
      {4, BottomLine()},
      {5, TopLine("[ Main Menu ]")},
      {7, Framed("  Options:    1) Load Catalog              6) Add/chg comments")},
      {11, Framed("              5) Add/Chg vol name          0) Exit to DOS")},
      {13, choiceRow.substr(0, 26) + errorTop + choiceRow.substr(79)},
      {14, Framed("").substr(0, 26) + "\xB3 - CAT.IND is damaged:"},
      {21, Framed("  catalog in [C]       catalog [CAT     ]          total files [   0]")},
      {22, Framed("  disks   in [B]       volume  [           ]     total volumes [   0]")},
      {23, Framed("       sort  [U]     memory available for 4000 files or 4000 comments")},
      {24, BottomLine()},
  };
  for (const auto& [row, text] : rows) {
    EXPECT_EQ(Shown(row).substr(0, text.size()), text) << "row " << row << "\n" << term.Dump();
  }
  EXPECT_EQ(Shown(15).substr(0, 12), "\xB3 \xD5[Loading]") << term.Dump();  // under the error box
  EXPECT_EQ(term.Attribute(10, 7), 0x07);  // the menu in its colours

  // The key gives the menu back without the boxes; the panel still shows nothing loaded.
  console::ScreenSaved.fill(false);
  support::ResetCatalogForTest();
  ASSERT_EQ(Run("x0"), 0);
  EXPECT_TRUE(term.ScriptDone());
  for (const auto& [row, text] : std::vector<std::pair<int, std::string>>{
           {13, choiceRow}, {14, Framed("")}, {15, Framed("")}, {21, rows[8].second}}) {
    EXPECT_EQ(Shown(row), text) << "row " << row << "\n" << term.Dump();
  }
  EXPECT_EQ(catalog::SlotCount, 0);
}

// The start-up load takes the records where the data file's mapping holds them, and the menu
// copies them out once it is on the screen. A data file cut short by another program in between
// (here just before the sort state is read): the menu stands with the read error's box over it,
// and after the key the panel shows no catalogue; the file stays as it was cut.
TEST_F(MainMenu, ADataFileCutShortBeforeTheMenuCopiesItsRecordsIsAReadError) {
  shell::StartProgram();
  support::VolumeSpec big{"BIG", 1, {}, {}};
  for (int i = 0; i < 400; ++i) big.rootFiles.push_back({"F" + std::to_string(i), i, 0});
  ASSERT_TRUE(support::AddTestVolume(big));
  const catalog::CatalogImage image = catalog::TakeCatalogImage();
  const catalog::Bytes index = catalog::EncodeIndexFile(image);
  const catalog::Bytes data = catalog::EncodeDataFile(image);
  const catalog::Bytes order = catalog::EncodeSortState(catalog::SortOrder::kUnsorted, catalog::SortIndex, image.SlotCount());
  WriteFile("CATALOG/CAT.IND", std::string(index.begin(), index.end()));
  WriteFile("CATALOG/CAT.SRT", std::string(order.begin(), order.end()));
  WriteFile("VEXA.CFG", "C:\\CATALOG\r\nCAT\r\nB\r\nB\r\n2\r\n3\r\n");
  const std::string dataPath = root + "/CATALOG/CAT.DAT";
  // Runs the program afresh on `keys` with the data file whole; `cut` cuts it before the last read.
  int reads = 1 << 30;
  const auto run = [&](std::string_view keys, bool cut) {
    WriteFile("CATALOG/CAT.DAT", std::string(data.begin(), data.end()));
    console::ScreenSaved.fill(false);
    support::ResetCatalogForTest();
    const dos::ScopedFault fault({dos::FaultKind::Read, reads, 0, false, [&] {
                                    if (cut) std::filesystem::resize_file(dataPath, 60);
                                  }});
    EXPECT_THROW(Run(keys), platform::ScriptExhausted);
    if (!cut) reads = dos::FaultOperationsSeen();  // the sort state's is the last read
    EXPECT_EQ(dos::FaultWasHit(), cut);
  };
  run("", false);
  const std::string loaded = Shown(21);
  ASSERT_NE(loaded.find("total files [ 400]"), std::string::npos) << term.Dump();

  run("", true);  // waiting for the box's key
  EXPECT_EQ(Shown(14).substr(27, 15), "Disk Read Error") << term.Dump();
  EXPECT_EQ(Shown(15).substr(27, 27), "  Press any key to continue") << term.Dump();
  EXPECT_EQ(Shown(7), Framed("  Options:    1) Load Catalog              6) Add/chg comments")) << term.Dump();
  EXPECT_EQ(Shown(21), loaded) << "the panel of the load, under the box";

  run("x", true);  // the key for the box, then the menu waits
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(catalog::SlotCount, 0);
  EXPECT_EQ(Shown(21), Framed("  catalog in [C]       catalog [CAT     ]          total files [   0]")) << term.Dump();
  EXPECT_EQ(Shown(14), Framed("")) << "the box is gone\n" << term.Dump();
  EXPECT_EQ(std::filesystem::file_size(dataPath), 60u);
}

TEST_F(MainMenu, ExitQuestionTextInTheMessageBox) {
  shell::StartProgram();
  ASSERT_TRUE(support::AddTestVolume({"DISK", 1, {{"A", 1, 0}}, {}}));
  term.Type("0");
  EXPECT_THROW(shell::RunMainMenu(), platform::ScriptExhausted);
  EXPECT_EQ(term.Row(15).substr(2, 53), TopLine("[Exit Program]", 53)) << term.Dump();
  EXPECT_EQ(term.Row(16).substr(3, 37), "Please SAVE file data before Exiting!") << term.Dump();
  EXPECT_EQ(term.Row(17).substr(3, 46), "Press Y to save, N for no save, ESC for menu: ") << term.Dump();
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST_F(MainMenu, LoadCatalogueAndSaveReturnToTheStartupDirectory) {
  // Choice 2 selects the read drive B, which is not mapped: the error box takes a key, and the
  // menu makes the start-up drive and directory current again before the next choice.
  std::filesystem::create_directories(std::filesystem::path(root) / "START");
  MakeHost("C=" + root);
  dos::ChangeDirectory("C:\\START");
  term.Type("2x0");
  shell::StartProgram();
  ASSERT_EQ(dos::StartupDirectory, "C:\\START");
  ASSERT_EQ(shell::RunMainMenu(), 0);
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(dos::CurrentDirectory(0), "C:\\START");
}

TEST_F(MainMenu, AStartupDirectoryThatIsGoneIsReportedAfterTheCommand) {
  std::filesystem::create_directories(std::filesystem::path(root) / "START");
  MakeHost("C=" + root);
  dos::ChangeDirectory("C:\\START");
  shell::StartProgram();
  std::filesystem::remove(std::filesystem::path(root) / "START");
  term.Type("4");  // an empty catalogue: nothing to save, then back to the start-up directory
  EXPECT_THROW(shell::RunMainMenu(), platform::ScriptExhausted);
  EXPECT_EQ(term.Row(14).substr(27, 14), "Path Not Found") << term.Dump();
  EXPECT_EQ(term.Row(15).substr(27, 27), "  Press any key to continue") << term.Dump();
}

TEST_F(MainMenu, StartedUnderNoMappedRootTheSettingsAndAReportLandWhereItStarted) {
  // The start-up directory (the fixture's root) lies under neither B nor C: it becomes D.
  std::filesystem::create_directories(std::filesystem::path(root) / "disk");
  std::filesystem::create_directories(std::filesystem::path(root) / "home");
  MakeHost("B=" + root + "/disk;C=" + root + "/home");
  // Item 3 twice steps B, C, D: D is now a drive; then save, leave, and write LIST.TXT.
  ASSERT_EQ(Run("9339{Esc}81DLIST.TXT{Enter}00"), 0);
  EXPECT_TRUE(term.ScriptDone()) << term.Dump();
  EXPECT_EQ(dos::StartupDirectory, "D:\\");
  EXPECT_EQ(settings::LastDriveLetter, 'D');
  EXPECT_EQ(ReadFile("VEXA.CFG"), "C:\\CATALOG\r\nCAT\r\nD\r\nN\r\n2\r\n3\r\n");
  const std::string list = ReadFile("LIST.TXT");
  EXPECT_EQ(list.substr(0, list.find("\r\n")), "              *** Catalog  CAT  ***                    7/10/1988");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root) / "home" / "VEXA.CFG"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(root) / "home" / "LIST.TXT"));
  EXPECT_EQ(dos::CurrentDirectory(0), "D:\\");
  // The next start reads those settings back from there.
  settings::ResetSettingsState();
  MakeHost("B=" + root + "/disk;C=" + root + "/home");
  ASSERT_EQ(Run("0"), 0);
  EXPECT_EQ(settings::config.ReadDrive, 'D');
}

}  // namespace
}  // namespace vexa
