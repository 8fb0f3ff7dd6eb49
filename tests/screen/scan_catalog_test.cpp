// Menu choice 2 on the scripted screen: a disk catalogued as a new volume with its box, pause,
// flags and the scan drive's directory given back; the subdirectory, volume and slot limits;
// and a scan drive that cannot be used.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "catalog/store.h"
#include "console/frames.h"
#include "console/text.h"
#include "platform/console.h"
#include "platform/scripted_terminal.h"
#include "platform/dos.h"
#include "scan/catalog_volume.h"
#include "settings/settings.h"
#include "support/catalog_fixture.h"
#include "support/scan_fixture.h"

namespace vexa {
namespace {

using namespace vexa::catalog;

class ScanCommand : public support::ScanTest {
 protected:
  // Runs `body` in a child process without root's rights, so permission bits hold: each check
  // it returns (one per name) must be 1. A check that fails prints the screen in the child.
  static void AsNobody(const std::vector<std::string>& names, const std::function<std::vector<int>()>& body) {
    const auto guarded = [&body]() -> std::vector<int> {
      try {
        return body();
      } catch (const std::exception& e) {  // the child must never go on with the other tests
        std::fprintf(stderr, "the child stopped: %s\n%s\n", e.what(), Dump().c_str());
        return {};
      }
    };
    const support::ChildReport report = support::RunInChild(support::BecomeNobody, guarded);
    if (!report.skipped.empty()) GTEST_SKIP() << report.skipped;
    ASSERT_FALSE(report.failed) << "the child did not report";
    ASSERT_EQ(report.values.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(report.values[i], 1) << names[i];
  }
  // 1 when the text stands there; otherwise 0, and the screen printed.
  static int Shows(int column, int row, std::string_view text) {
    const ::testing::AssertionResult shown = TextAt(column, row, text);
    if (!shown) std::fprintf(stderr, "%s\n", shown.message());
    return shown ? 1 : 0;
  }

  // A catalogue of `volumes` volumes holding `slots` slots in all (the last takes the rest).
  static void FillCatalogue(int volumes, int slots) {
    for (int v = 1; v <= volumes; ++v) {
      support::VolumeSpec layout{"V" + std::to_string(v), 0, {}, {}};
      const int files = v < volumes ? 0 : slots - volumes;
      for (int f = 1; f <= files; ++f) layout.rootFiles.push_back({"F" + std::to_string(f), 0, 0});
      ASSERT_TRUE(support::AddTestVolume(layout));
    }
    CatalogSaved = true;
    DataInMemory = false;
  }
};

TEST_F(ScanCommand, NewDiskBecomesTheNextVolumeAndTheScanDirectoryComesBack) {
  FillCatalogue(1, 10);
  MakeDisk({"A.TXT", "B.TXT", "DOC/", "SRC/X.C", "SRC/LIB/Y.C"});
  LabelDisk("EXAMPLE");
  ASSERT_TRUE(dos::ChangeDirectory("B:\\SRC\\LIB"));
  ASSERT_TRUE(dos::ChangeDirectory("C:\\"));
  scan::CatalogVolume();
  EXPECT_TRUE(TextAt(4, 15, "[Catalog Disk]"));
  EXPECT_TRUE(TextAt(4, 16, " Reading vol - EXAMPLE    ..." + std::string(22, ' ')));
  EXPECT_TRUE(TextAt(4, 17, std::string(51, ' '))) << "everything was read: no line after it";
  EXPECT_GE(term.ClockMs(), 1000) << "the pause after reading";
  EXPECT_EQ(scan::SavedScanDirectory, "B:\\SRC\\LIB");
  EXPECT_EQ(dos::CurrentDirectory(0), "B:\\SRC\\LIB") << "the scan drive is current, in its old directory";
  EXPECT_EQ(dos::PendingIoResult(), 0);
  EXPECT_EQ(VolumeCount, 2);
  EXPECT_EQ(CurrentVolume, 2);
  EXPECT_EQ(VolumeTable[2].firstSlot, 11);
  EXPECT_EQ(VolumeTable[2].lastSlot, 18);
  // Free kilobytes; other programs may write to the same file system meanwhile.
  const double freeKilobytes = static_cast<double>(dos::DiskFree(2) / 1024);
  EXPECT_NEAR(SlotTable[11].file->size, freeKilobytes, freeKilobytes / 10);
  EXPECT_FALSE(CatalogSaved);
  EXPECT_TRUE(DataInMemory);
  EXPECT_EQ(SortKind, SortOrder::kUnsorted);
  EXPECT_TRUE(support::CatalogIsSound());
}

TEST_F(ScanCommand, SortedCatalogueIsBackInSlotOrderOverTheNewSlotsToo) {
  FillCatalogue(2, 6);
  for (int i = 1; i <= SlotCount; ++i) SortIndex[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(SlotCount + 1 - i);
  for (int i = SlotCount + 1; i <= kClassicSlots; ++i) SortIndex[static_cast<std::size_t>(i)] = 1;  // left by an old sort
  SortKind = SortOrder::kName;
  MakeDisk({"A.TXT", "B.TXT"});
  LabelDisk("NEW");
  scan::CatalogVolume();
  ASSERT_EQ(SlotCount, 9);
  for (int i = 1; i <= SlotCount; ++i) EXPECT_EQ(SortIndex[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(SortKind, SortOrder::kUnsorted);
  EXPECT_TRUE(support::CatalogIsSound());
}

TEST_F(ScanCommand, TooManySubdirectoriesShowTheBoxAndKeepOnlyTheVolumeEntry) {
  MakeDisk({"ROOT.TXT"});
  for (int i = 1; i <= 51; ++i) MakeDisk({"D" + std::to_string(i) + "/"});
  LabelDisk("CROWDED");
  term.Type("x");
  scan::CatalogVolume();
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(term.Row(14).substr(27, 43), "Too Many Nested Sub-Directories to catalog.") << term.Dump();
  EXPECT_EQ(term.Row(15).substr(27, 39), " There may be a problem with this disk.") << term.Dump();
  EXPECT_EQ(term.Row(16).substr(27, 27), "  Press any key to continue") << term.Dump();
  EXPECT_EQ(term.Row(17).substr(27, 51), std::string(51, ' ')) << "a new disk's box says nothing more";
  EXPECT_EQ(VolumeCount, 1);
  EXPECT_EQ(SlotCount, 1) << "the volume entry alone";
  EXPECT_TRUE(DataInMemory);
  EXPECT_TRUE(support::CatalogIsSound());
}

TEST_F(ScanCommand, LimitsRefuseTheVolumeAndChangeNothing) {
  // The main menu leaves the work area as the window and the cursor after "Your choice   2"
  // (window column 36, row 8: screen column 37, row 13).
  const std::string refusal = "Have Exceeded Maximum # of volumes.  Cannot catalog this disk.";
  struct Case {
    const char* what;
    int volumes;
    int slots;
    std::vector<std::tuple<int, int, std::string>> cells;  // screen row and column, what stands there
    const char* keys;
  };
  const std::vector<Case> cases{
      {"the 251st volume: the text at the cursor, wrapped in the window, no box",
       250,
       250,
       {{13, 22, "Your choice   2" + refusal.substr(0, 43) + " "},
        {14, 1, " " + refusal.substr(43) + std::string(80 - 1 - refusal.size() + 43, ' ')},
        {15, 1, std::string(80, ' ')}},
       "x"},
      {"no slot for the volume entry", 3, 4000, {{14, 28, "       An 'Index Error' has occurred."}}, "xy"},
  };
  MakeDisk({"A.TXT"});
  LabelDisk("ONE MORE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ResetCatalogForTest();
    FillCatalogue(c.volumes, c.slots);
    const std::vector<support::SlotRow> before = support::SnapshotCatalog();
    crt::SetWindow(1, 1, 80, 25);
    crt::ClearWindow();
    crt::SetWindow(2, 6, 79, 23);
    crt::MoveCursor(21, 8);
    crt::WriteText("Your choice   2");
    term.Type(c.keys);
    scan::CatalogVolume();
    EXPECT_TRUE(term.ScriptDone()) << "the text stays until a key is pressed";
    for (const auto& [row, column, text] : c.cells) {
      EXPECT_EQ(term.Row(row).substr(static_cast<std::size_t>(column - 1), text.size()), text)
          << "row " << row << "\n" << term.Dump();
    }
    EXPECT_EQ(support::SnapshotCatalog(), before);
    EXPECT_EQ(VolumeCount, c.volumes);
    EXPECT_EQ(CurrentVolume, c.volumes);
    EXPECT_EQ(CurrentSlot, c.slots);
    EXPECT_TRUE(CatalogSaved);
    EXPECT_FALSE(DataInMemory);
    EXPECT_TRUE(support::CatalogIsSound());
  }
}

TEST_F(ScanCommand, AnUpdateThatDropsCommentsCountsThemInItsBoxAndKeepsTheirLines) {
  // WORK had A.TXT, OLD.TXT and SRC\X.C; the disk now holds A.TXT and NEW\Y.C, so the
  // comments of OLD.TXT and of the directory SRC have no entry left.
  const std::string lines = "1988-07-10\tWORK       \t\\OLD.TXT\told file\r\n"
                            "1988-07-10\tWORK       \t\\SRC\\\tsources gone\r\n";
  const std::string lost = " 2 comments had no entry left: lost, CAT.LOS not written";
  struct Case {
    const char* what;
    std::string catalogPath;
    std::optional<std::string> before;  // c/CATALOG/CAT.LOS before the update
    const char* keys;                   // the answer, then the keys the update waits for
    std::string row18;
    std::string row19;
    std::optional<std::string> after;
  };
  const std::vector<Case> cases{
      {"the catalogue directory is made", "C:\\CATALOG", std::nullopt, "Yx",
       " 2 comments had no entry left: kept in CAT.LOS", "", lines},
      {"an existing file is appended to", "C:\\CATALOG", "earlier\r\n", "yx",
       " 2 comments had no entry left: kept in CAT.LOS", "", "earlier\r\n" + lines},
      {"a relative catalogue path is taken from the start-up directory", "CATALOG", std::nullopt, "Yx",
       " 2 comments had no entry left: kept in CAT.LOS", "", lines},
      {"no directory can be made: the error box, then the loss is said", "C:\\NO\\SUCH", std::nullopt, "Yxy",
       lost.substr(0, 51), lost.substr(51), std::nullopt},
  };
  MakeDisk({"A.TXT", "NEW/Y.C"});
  LabelDisk("WORK");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ResetCatalogForTest();
    std::filesystem::remove_all(tree.Path("c/CATALOG"));
    if (c.before) tree.WriteFile("c/CATALOG/CAT.LOS", *c.before);
    ASSERT_TRUE(support::AddTestVolume({"WORK", 0, {{"A.TXT", 0, 0}, {"OLD.TXT", 0, 0}}, {{"SRC", {{"X.C", 0, 0}}}}}));
    ASSERT_TRUE(support::AttachTestComment(2, "stays"));
    ASSERT_TRUE(support::AttachTestComment(3, "old file"));
    ASSERT_TRUE(support::AttachTestComment(4, "sources gone"));
    settings::config.CatalogPath = c.catalogPath;
    console::MessageBoxOpen = false;
    ASSERT_TRUE(dos::ChangeDirectory("C:\\"));
    term.Type(c.keys);
    scan::CatalogVolume();
    EXPECT_TRUE(term.ScriptDone()) << "the message waits for its key";
    const std::vector<std::string> box{"Volume: WORK", "Disk is already cataloged. Update? (Y/N) Y", c.row18, c.row19};
    EXPECT_EQ(term.Row(15).substr(2, 9), "\xD5[Update]") << term.Dump();
    for (std::size_t i = 0; i < box.size(); ++i) {
      EXPECT_EQ(term.Row(16 + static_cast<int>(i)).substr(3, 51), console::PadRight(box[i], 51, ' ')) << term.Dump();
    }
    EXPECT_EQ(tree.ReadFile("c/CATALOG/CAT.LOS"), c.after);
    EXPECT_EQ(dos::PendingIoResult(), 0);
    EXPECT_EQ(SlotCount, 4) << "the volume entry, A.TXT, NEW and Y.C";
    EXPECT_EQ(SlotTable[2].comment != nullptr ? SlotTable[2].comment->text.str() : "", "stays");
    EXPECT_TRUE(support::CatalogIsSound());
  }
  // The error box of the failed write, seen while it waits for its key.
  support::ResetCatalogForTest();
  ASSERT_TRUE(support::AddTestVolume({"WORK", 0, {{"OLD.TXT", 0, 0}}, {}}));
  ASSERT_TRUE(support::AttachTestComment(2, "old file"));
  settings::config.CatalogPath = "C:\\NO\\SUCH";
  console::MessageBoxOpen = false;
  term.Type("Y");
  EXPECT_THROW(scan::CatalogVolume(), platform::ScriptExhausted);
  EXPECT_EQ(term.Row(14).substr(27, 51), console::PadRight("Path Not Found", 51, ' ')) << term.Dump();
  EXPECT_EQ(term.Row(18).substr(3, 23), " 1 comment had no entry") << "under the error box, the message" << term.Dump();
}

// FAT keeps directory times in 2-second steps and some FUSE file systems keep none, so a file
// added since the last reading may leave its directory's time as it was: the update must still
// see it.
TEST_F(ScanCommand, AnUpdateSeesFilesAddedWithoutAChangeOfTheDirectorysTime) {
  MakeDisk({"A.TXT", "SRC/X.C"});
  LabelDisk("STICK");
  ASSERT_TRUE(dos::ChangeDirectory("C:\\"));
  scan::CatalogVolume();
  ASSERT_EQ(SlotCount, 4) << "the volume entry, A.TXT, SRC and X.C";
  for (const char* directory : {"", "SRC"}) {
    const std::filesystem::path path = DiskPath(directory);
    const auto time = std::filesystem::last_write_time(path);
    tree.WriteFile(std::filesystem::relative(path / "NEW.TXT", tree.Path("")).string(), "new");
    std::filesystem::last_write_time(path, time);
  }
  console::MessageBoxOpen = false;
  term.Type("Y");
  scan::CatalogVolume();
  int added = 0;
  for (int s = 1; s <= SlotCount; ++s) added += SlotTable[s].file->name.str() == "NEW.TXT" ? 1 : 0;
  EXPECT_EQ(added, 2) << "NEW.TXT in the root and in SRC";
  EXPECT_EQ(SlotCount, 6);
  EXPECT_TRUE(support::CatalogIsSound());
}

// Directories that cannot be listed get their entries and no files, and the line after the
// reading names the first and counts the others (a long path keeps its end), then a key is
// waited for.
TEST_F(ScanCommand, WhatCouldNotBeReadIsNamedInTheBoxAfterTheReading) {
  struct Case {
    const char* what;
    std::vector<std::string> disk;
    std::vector<std::string> closed;  // directories below the root that nobody may list
    std::string line;
    int slots;  // the volume entry and the entries made
  };
  const std::string deep = "AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/SECRET";
  const std::vector<Case> cases{
      {"one directory", {"TOP.TXT", "B/IN.TXT"}, {"B"}, " Could not read \\B", 3},
      {"three directories", {"A/X.TXT", "B/", "C/Y.TXT", "D/Z.TXT"}, {"A", "B", "C"},
       " Could not read \\A and 2 more", 6},
      {"a path too long for the box", {deep + "/IN.TXT"}, {deep},
       " Could not read ...BBBBBB\\CCCCCCCC\\DDDDDDDD\\SECRET", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ResetCatalogForTest();
    ClearDisk();
    MakeDisk(std::vector<std::string_view>(c.disk.begin(), c.disk.end()));
    LabelDisk("DISK");
    for (const std::string& directory : c.closed) tree.MakeDir("disk/" + directory, 0700);
    tree.MakeDir("disk", 0777);  // the write test writes its scratch file as nobody
    MakeHost();
    console::MessageBoxOpen = false;
    AsNobody({"reading line", "unread line", "key taken", "entries", "sound"}, [&] {
      term.Type("x");  // in the child: what it types stays there
      scan::CatalogVolume();
      return std::vector<int>{Shows(4, 16, " Reading vol - DISK       ..." + std::string(22, ' ')),
                              Shows(4, 17, console::PadRight(c.line, 51, ' ')), term.ScriptDone() ? 1 : 0,
                              SlotCount == c.slots ? 1 : 0, support::CatalogIsSound() ? 1 : 0};
    });
  }
}

// An update that could not read a directory names it on the line after its question, before
// the count of the comments it dropped with that directory's files.
TEST_F(ScanCommand, AnUpdateNamesWhatItCouldNotReadBeforeTheDroppedComments) {
  MakeDisk({"A.TXT", "B/IN.TXT"});
  LabelDisk("WORK");
  ASSERT_TRUE(support::AddTestVolume({"WORK", 0, {{"A.TXT", 0, 0}}, {{"B", {{"IN.TXT", 0, 0}}}}}));
  ASSERT_TRUE(support::AttachTestComment(4, "inside B"));
  tree.MakeDir("disk/B", 0700);
  tree.MakeDir("disk", 0777);  // the write test and the dropped comment's file are written as nobody
  tree.MakeDir("c", 0777);
  MakeHost();
  console::MessageBoxOpen = false;
  AsNobody({"question", "unread line", "dropped line", "key taken", "entries", "sound"}, [&] {
    term.Type("Yx");
    scan::CatalogVolume();
    return std::vector<int>{Shows(4, 17, "Disk is already cataloged. Update? (Y/N) Y"),
                            Shows(4, 18, console::PadRight(" Could not read \\B", 51, ' ')),
                            Shows(4, 19, " 1 comment had no entry left: kept in CAT.LOS"), term.ScriptDone() ? 1 : 0,
                            SlotCount == 3 ? 1 : 0, support::CatalogIsSound() ? 1 : 0};
  });
}

TEST_F(ScanCommand, ScanDriveThatCannotBeUsedShowsItsErrorAndCataloguesNothing) {
  struct Case {
    const char* what;
    std::string driveMap;
    char readDrive;
    std::string error;
  };
  const std::vector<Case> cases{
      {"an unmapped drive", "", 'Q', "Invalid Drive Number"},
      {"no medium in a media drive", "B=@media;C=" + tree.Path("c"), 'B', "Drive Not Ready"},
  };
  MakeDisk({"A.TXT"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.driveMap.empty()) {
      host.reset();  // the old host goes back before the new one is installed
      host = std::make_unique<dos::ScopedHost>(tree.Options(c.driveMap, tree.Path("c")));
    }
    settings::config.ReadDrive = c.readDrive;
    term.Type("x");
    scan::CatalogVolume();
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_EQ(term.Row(14).substr(27, c.error.size()), c.error) << term.Dump();
    EXPECT_EQ(VolumeCount, 0);
    EXPECT_FALSE(tree.Exists("disk/" + std::string(dos::kLabelFileName))) << "no label written anywhere";
    EXPECT_EQ(dos::PendingIoResult(), 0);
  }
}

}  // namespace
}  // namespace vexa
