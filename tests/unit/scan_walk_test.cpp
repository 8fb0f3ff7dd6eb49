// The directory walk over small trees on a temporary drive B: the catalogue layout it makes,
// path order, the subdirectory, slot and heap limits, long paths, and unreadable directories.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "catalog/invariants.h"
#include "catalog/record_heap.h"
#include "catalog/store.h"
#include "console/keyboard.h"
#include "console/text.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "scan/catalog_volume.h"
#include "scan/directory_walk.h"
#include "support/catalog_fixture.h"
#include "support/limits_scope.h"
#include "support/scan_fixture.h"

namespace vexa {
namespace {

using namespace vexa::catalog;
using support::SlotRow;

class WalkTest : public support::ScanTest {
 protected:
  // Opens a new volume for the disk in B and reads its tree as cataloguing does.
  static void ReadNewVolume(std::string_view label = "DISK") {
    console::SelectDrive('B');
    dos::ChangeDirectory("\\");
    CurrentVolumeName = console::PadRight(label, 11, ' ');
    ASSERT_FALSE(scan::PrepareVolume()) << "no new volume was opened";
    ChainTail = 0;
    scan::DirectoryLimitReached = false;
    scan::ReadDirectoryTree();
    CloseVolume();
    RestoreSlotOrder();
  }

  // The rows of the slots from `first` on.
  static std::vector<SlotRow> RowsFrom(int first) {
    std::vector<SlotRow> rows = support::SnapshotCatalog();
    rows.erase(rows.begin(), rows.begin() + std::min<std::ptrdiff_t>(first - 1, std::ssize(rows)));
    return rows;
  }

  // A first volume of `slots` slots (its entry and slots - 1 root files).
  static void AddFirstVolume(int slots) {
    support::VolumeSpec first{"FIRST", 0, {}, {}};
    for (int i = 1; i < slots; ++i) first.rootFiles.push_back({"F" + std::to_string(i), 0, 0});
    ASSERT_TRUE(support::AddTestVolume(first));
  }

  static std::string CurrentDirectoryOfB() { return dos::CurrentDirectory(2); }
};

// Name and directory of each entry after the volume entry, in slot order.
struct Entry {
  std::string name;
  std::string dir;
  friend bool operator==(const Entry&, const Entry&) = default;
};

void PrintTo(const Entry& entry, std::ostream* out) { *out << entry.name << " in " << entry.dir; }

std::vector<Entry> EntriesAfter(int volumeSlot) {
  std::vector<Entry> entries;
  for (int s = volumeSlot + 1; s <= SlotCount; ++s) {
    const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
    entries.push_back({KindOf(*slot.file) == EntryKind::kDirectory ? "<DIR>" : slot.file->name.str(),
                       slot.dir != nullptr ? slot.dir->path.str() : "-"});
  }
  return entries;
}

std::string Describe(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) text += "  " + e.name + " in " + e.dir + "\n";
  return text;
}

TEST_F(WalkTest, WorkedExampleMakesTheSlotsLinksAndDirectoryRecordsOfVolumeTwo) {
  AddFirstVolume(10);
  MakeDisk({"A.TXT", "B.TXT", "DOC/", "SRC/X.C", "SRC/LIB/Y.C"});
  LabelDisk("EXAMPLE");
  ReadNewVolume("EXAMPLE");

  const std::vector<SlotRow> expected{
      {11, "<VOL>EXAMPLE    ", 0, 2, "-", 0, ""},  {12, "A.TXT", 0, 2, "-", 0, ""},
      {13, "B.TXT", 12, 2, "-", 0, ""},          {14, "<DIR>", 0, 2, "DOC", 14, ""},
      {15, "<DIR>", 0, 2, "SRC", 16, ""},        {16, "X.C", 15, 2, "SRC", 16, ""},
      {17, "<DIR>", 0, 2, "SRC\\LIB", 18, ""},   {18, "Y.C", 17, 2, "SRC\\LIB", 18, ""},
  };
  const std::vector<SlotRow> rows = RowsFrom(11);
  EXPECT_EQ(rows, expected) << support::FormatRows(rows);
  EXPECT_EQ(CurrentSlot, 18);
  EXPECT_EQ(VolumeTable[2].firstSlot, 11);
  EXPECT_EQ(VolumeTable[2].lastSlot, 18);
  EXPECT_TRUE(support::CatalogIsSound());
  EXPECT_FALSE(scan::DirectoryLimitReached);
  EXPECT_EQ(CurrentDirectoryOfB(), "B:\\SRC\\LIB") << "the drive stays in the last directory read";
}

TEST_F(WalkTest, EntriesFollowByteWisePathOrderAndSkipLabelDotsAndSubdirectoryEntries) {
  struct Case {
    const char* what;
    std::vector<std::string_view> disk;
    std::vector<Entry> expected;
  };
  const std::vector<Case> cases{
      {"a digit sorts before the backslash",
       {"SRC/LIB/Y.C", "SRC2/Z.C", "SRC/X.C"},
       {{"<DIR>", "SRC"}, {"X.C", "SRC"}, {"<DIR>", "SRC2"}, {"Z.C", "SRC2"}, {"<DIR>", "SRC\\LIB"}, {"Y.C", "SRC\\LIB"}}},
      {"hidden files count, the label entry does not",
       {".secret", "VISIBLE.TXT", "SUB/.hid", "SUB/DEEP/"},
       {{"SECRET~1", "-"}, {"VISIBLE.TXT", "-"}, {"<DIR>", "SUB"}, {"HID~1", "SUB"}, {"<DIR>", "SUB\\DEEP"}}},
      {"an empty disk gives no entries", {}, {}},
      {"empty directories still get their entries", {"B/", "A/"}, {{"<DIR>", "A"}, {"<DIR>", "B"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearDisk();
    support::ResetCatalogForTest();
    MakeDisk(c.disk);
    LabelDisk("ORDER");
    ReadNewVolume("ORDER");
    const std::vector<Entry> entries = EntriesAfter(1);
    EXPECT_EQ(entries, c.expected) << Describe(entries);
    EXPECT_EQ(CurrentSlot, 1 + static_cast<int>(c.expected.size()));
    EXPECT_TRUE(support::CatalogIsSound());
  }
}

// A directory entry carries the date and time of its own directory and size 0, never what the
// listing before it last looked at (a file of another directory, with its size).
TEST_F(WalkTest, DirectoryEntriesTakeTheirOwnDirectorysDateAndSizeZero) {
  struct Dated {
    const char* path;  // below the disk's root
    std::time_t time;
  };
  const std::vector<Dated> files{{"A/X.TXT", 981201600}, {"Z.TXT", 1136203200}, {"A/INNER/Y.TXT", 1262347200}};
  const std::vector<Dated> dirs{{"A/INNER", 631195200}, {"A", 800000000}, {"B", 1400000000}};
  tree.WriteFile("disk/A/X.TXT", "12345");
  tree.WriteFile("disk/A/INNER/Y.TXT", "1234567");
  tree.WriteFile("disk/Z.TXT", "123456789");
  tree.MakeDir("disk/B");
  for (const Dated& file : files) tree.SetModifiedTime("disk/" + std::string(file.path), file.time);
  for (const Dated& dir : dirs) tree.SetModifiedTime("disk/" + std::string(dir.path), dir.time);  // after their files
  MakeHost();
  ReadNewVolume();
  const std::vector<Entry> expected{{"Z.TXT", "-"},         {"<DIR>", "A"},       {"X.TXT", "A"},
                                    {"<DIR>", "A\\INNER"}, {"Y.TXT", "A\\INNER"}, {"<DIR>", "B"}};
  ASSERT_EQ(EntriesAfter(1), expected) << Describe(EntriesAfter(1));
  struct Case {
    int slot;
    std::time_t time;
  };
  for (const Case& c : {Case{3, 800000000}, Case{5, 631195200}, Case{7, 1400000000}}) {
    SCOPED_TRACE(SlotTable[static_cast<std::size_t>(c.slot)].dir->path.str());
    const FileRec& entry = *SlotTable[static_cast<std::size_t>(c.slot)].file;
    EXPECT_EQ(entry.time, dos::PackDosTime(c.time));
    EXPECT_EQ(entry.size, 0);
  }
  EXPECT_EQ(SlotTable[4].file->time, dos::PackDosTime(981201600)) << "a file keeps its own date";
  EXPECT_EQ(SlotTable[4].file->size, 5);
  EXPECT_TRUE(support::CatalogIsSound());
}

TEST_F(WalkTest, FiftySubdirectoriesAreCataloguedAndFiftyOneGiveNothing) {
  struct Case {
    const char* what;
    int flat;        // subdirectories of the root
    int nestedEach;  // subdirectories inside each of them
    bool limit;
  };
  const std::vector<Case> cases{
      {"50 in the root", 50, 0, false},
      {"25 with one each", 25, 1, false},
      {"51 in the root", 51, 0, true},
      {"17 with two each", 17, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ResetCatalogForTest();
    ClearDisk();
    MakeDisk({"ROOT.TXT"});
    for (int i = 1; i <= c.flat; ++i) {
      MakeDisk({"D" + std::to_string(i) + "/F.TXT"});
      for (int j = 1; j <= c.nestedEach; ++j) MakeDisk({"D" + std::to_string(i) + "/E" + std::to_string(j) + "/"});
    }
    ReadNewVolume();
    const int dirs = c.flat * (1 + c.nestedEach);
    EXPECT_EQ(scan::DirectoryLimitReached, c.limit);
    EXPECT_EQ(CurrentSlot, c.limit ? 1 : 1 + 1 + dirs + c.flat) << "volume entry, root file, dirs, their files";
    if (c.limit) {
      EXPECT_EQ(CurrentDirectoryOfB(), "B:\\") << "the second pass never started";
    }
    EXPECT_TRUE(support::CatalogIsSound());
  }
}

// The large profile has no subdirectory limit: the trees the classic one refuses are read whole,
// in the same byte-wise path order.
TEST_F(WalkTest, TheLargeProfileReadsPastFiftySubdirectories) {
  struct Case {
    const char* what;
    int flat;
    int nestedEach;
    const char* lastDirectory;  // of the last slot
  };
  const std::vector<Case> cases{{"51 in the root", 51, 0, "D9"},
                                {"17 with two each", 17, 2, "D9\\E2"},
                                {"100 with two each", 100, 2, "D9\\E2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ResetCatalogForTest();
    support::LimitsScope large(LimitsProfile::kLarge);
    ClearDisk();
    MakeDisk({"ROOT.TXT"});
    for (int i = 1; i <= c.flat; ++i) {
      MakeDisk({"D" + std::to_string(i) + "/F.TXT"});
      for (int j = 1; j <= c.nestedEach; ++j) MakeDisk({"D" + std::to_string(i) + "/E" + std::to_string(j) + "/"});
    }
    ReadNewVolume();
    const int dirs = c.flat * (1 + c.nestedEach);
    EXPECT_FALSE(scan::DirectoryLimitReached);
    EXPECT_EQ(SlotCount, 1 + 1 + dirs + c.flat) << "volume entry, root file, dirs, their files";
    const std::vector<Entry> entries = EntriesAfter(1);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(SlotCount - 1));
    EXPECT_EQ(entries[1], (Entry{"<DIR>", "D1"}));
    EXPECT_EQ(entries.back().dir, c.lastDirectory);
    EXPECT_TRUE(support::CatalogIsSound());
  }
}

// In the large profile the slots still bound a walk: at 32000 the index error stops it once.
TEST_F(WalkTest, TheLargeProfileStopsAtItsSlotLimit) {
  support::LimitsScope large(LimitsProfile::kLarge);
  AddFirstVolume(kLargeSlots - 3);
  MakeDisk({"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"});
  term.Type("xy");
  ReadNewVolume();
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_NE(term.Row(14).find("An 'Index Error' has occurred."), std::string::npos) << term.Dump();
  EXPECT_EQ(SlotCount, kLargeSlots);
  EXPECT_EQ(EntriesAfter(kLargeSlots - 2), (std::vector<Entry>{{"A.TXT", "-"}, {"B.TXT", "-"}}));
  EXPECT_TRUE(support::CatalogIsSound());
}

TEST_F(WalkTest, DeepPathsAreEnteredWholeAndStoredCutToForty) {
  // Seven levels of eight characters: 62 characters below the root, more than DOS's 53.
  std::string host;
  std::string dos;
  for (char c = 'A'; c <= 'G'; ++c) {
    host += std::string(8, c) + "/";
    dos += (dos.empty() ? "" : "\\") + std::string(8, c);
  }
  MakeDisk({host + "DEEP.TXT"});
  ReadNewVolume();
  ASSERT_EQ(SlotCount, 1 + 7 + 1);
  const CatalogSlot& last = SlotTable[static_cast<std::size_t>(SlotCount)];
  EXPECT_EQ(last.file->name.str(), "DEEP.TXT") << "the deepest directory was listed";
  EXPECT_EQ(last.dir->path.str(), dos.substr(0, 40));
  EXPECT_EQ(last.file->link, SlotCount - 1);
  EXPECT_EQ(CurrentDirectoryOfB(), "B:\\" + dos);
  EXPECT_TRUE(support::CatalogIsSound());
}

// Twenty nested directories of 250-character names, a file in each: the deeper host paths pass
// PATH_MAX, yet every directory and file is catalogued, each path stored cut to 40.
TEST_F(WalkTest, HostPathsPastPathMaxAreCataloguedLikeAnyOther) {
  std::vector<std::string> names;
  std::vector<std::string> dosPaths;  // below the root, without the leading backslash
  for (int level = 0; level < 20; ++level) {
    const char letter = static_cast<char>('a' + level);
    names.push_back(std::string(250, letter));
    const std::string shortName = std::string(6, static_cast<char>(letter - 'a' + 'A')) + "~1";
    dosPaths.push_back(dosPaths.empty() ? shortName : dosPaths.back() + "\\" + shortName);
  }
  MakeDisk({"TOP.TXT"});
  tree.MakeNestedDirs("disk", names, "in.txt", "12345");
  ASSERT_GT(DiskPath().size() + 20 * 251, static_cast<std::size_t>(PATH_MAX)) << "the tree reaches past PATH_MAX";
  ReadNewVolume();

  std::vector<Entry> expected{{"TOP.TXT", "-"}};
  for (const std::string& path : dosPaths) {
    expected.push_back({"<DIR>", path.substr(0, 40)});
    expected.push_back({"IN.TXT", path.substr(0, 40)});
  }
  const std::vector<Entry> entries = EntriesAfter(1);
  EXPECT_EQ(entries, expected) << Describe(entries);
  EXPECT_EQ(SlotCount, 1 + 41);
  EXPECT_EQ(SlotTable[static_cast<std::size_t>(SlotCount)].file->size, 5) << "the deepest file was looked at";
  EXPECT_EQ(CurrentDirectoryOfB(), "B:\\" + dosPaths.back()) << "the deepest directory was entered";
  EXPECT_TRUE(scan::UnreadEntries.empty());
  EXPECT_FALSE(scan::WalkCutShort);
  EXPECT_TRUE(support::CatalogIsSound());
}

TEST_F(WalkTest, SlotLimitFillsTheLastSlotsAndShowsTheIndexErrorOnce) {
  struct Case {
    const char* what;
    int firstVolumeSlots;
    int expectedEntries;
  };
  const std::vector<Case> cases{
      {"two slots left, five root files", 3997, 2},
      {"no slot left after the volume entry", 3999, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ResetCatalogForTest();
    MakeDisk({"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"});
    AddFirstVolume(c.firstVolumeSlots);
    term.Type("xy");  // the index error takes two keys; a second message would run out of keys
    ReadNewVolume();
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_NE(term.Row(14).find("An 'Index Error' has occurred."), std::string::npos) << term.Dump();
    EXPECT_EQ(CurrentSlot, kClassicSlots);
    EXPECT_EQ(SlotCount, kClassicSlots);
    std::vector<Entry> expected;
    for (int i = 0; i < c.expectedEntries; ++i) expected.push_back({std::string(1, static_cast<char>('A' + i)) + ".TXT", "-"});
    EXPECT_EQ(EntriesAfter(c.firstVolumeSlots + 1), expected);
    EXPECT_TRUE(support::CatalogIsSound());
  }
}

// Cut short by the slot limit inside a subdirectory, the walk leaves the drive in the directory
// it was cataloguing then, as when every directory is entered on the way.
TEST_F(WalkTest, ACutShortWalkLeavesTheDriveInTheDirectoryItStoppedIn) {
  MakeDisk({"A/ONE.TXT", "B/THREE.TXT", "B/TWO.TXT", "C/FOUR.TXT"});
  AddFirstVolume(3995);  // the volume entry and four more: <DIR> A, ONE, <DIR> B, THREE
  term.Type("xy");
  ReadNewVolume();
  const std::vector<Entry> expected{{"<DIR>", "A"}, {"ONE.TXT", "A"}, {"<DIR>", "B"}, {"THREE.TXT", "B"}};
  EXPECT_EQ(EntriesAfter(3996), expected) << Describe(EntriesAfter(3996));
  EXPECT_TRUE(scan::WalkCutShort);
  EXPECT_EQ(CurrentDirectoryOfB(), "B:\\B");
  EXPECT_TRUE(support::CatalogIsSound());
}

// The walk lists each directory of the disk once, in its first pass, and then only resolves the
// path of the last directory to leave the drive there: no directory is listed again, and no
// path is resolved from the root, for each directory the second pass catalogues.
TEST_F(WalkTest, EachDirectoryIsListedOnceAndOnlyTheLastIsEnteredAgain) {
  MakeDisk({"A/ONE.TXT", "A/X/TWO.TXT", "A/X/Y/THREE.TXT", "B/FOUR.TXT", "C/D/E/FIVE.TXT", "TOP.TXT"});
  console::SelectDrive('B');
  dos::ChangeDirectory("\\");
  CurrentVolumeName = console::PadRight("DISK", 11, ' ');
  ASSERT_FALSE(scan::PrepareVolume());
  ChainTail = 0;
  int listings = 0;
  {
    const dos::ScopedFault count({dos::FaultKind::List, 1 << 30, 0, false, {}});  // counts, fails nothing
    scan::ReadDirectoryTree();
    listings = dos::FaultOperationsSeen();
  }
  CloseVolume();
  ASSERT_EQ(SlotCount, 1 + 7 + 6) << "the volume entry, seven directory entries and six files";
  EXPECT_EQ(CurrentDirectoryOfB(), "B:\\C\\D\\E");
  // Eight directories listed once (the root included), and \C\D\E resolved: the root, C and D.
  EXPECT_EQ(listings, 8 + 3);
}

int heapFailures = 0;
void CountHeapFailure(std::size_t) { ++heapFailures; }

TEST_F(WalkTest, HeapExhaustionEndsTheWalkWithoutAGap) {
  struct Case {
    const char* what;
    std::size_t budget;
    int entries;  // after the volume entry
  };
  // The disk: two root files and one subdirectory with a file. The volume entry takes 27
  // bytes, the path block 56, each entry 27 and the directory record 45.
  const std::vector<Case> cases{
      {"the path block of the first pass", 27 + 55, 0},
      {"the second root file", 27 + 56 + 27 + 26, 1},
      {"the directory record", 27 + 56 + 2 * 27 + 44, 2},
      {"the directory's own entry", 27 + 56 + 2 * 27 + 45 + 26, 2},
      {"the file in the directory", 27 + 56 + 2 * 27 + 45 + 27 + 26, 3},
      {"enough room", 27 + 56 + 2 * 27 + 45 + 2 * 27, 4},
  };
  MakeDisk({"A.TXT", "B.TXT", "SUB/C.TXT"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ResetCatalogForTest();
    SetHeapBudget(c.budget);
    ResetCatalogState();
    SetHeapFailureHandler(CountHeapFailure);
    heapFailures = 0;
    ReadNewVolume();
    EXPECT_EQ(CurrentSlot, 1 + c.entries);
    EXPECT_EQ(heapFailures, c.entries == 4 ? 0 : 1);
    EXPECT_TRUE(support::CatalogIsSound());
    EXPECT_EQ(LiveBlockCount(), static_cast<std::size_t>(1 + c.entries + (c.entries >= 3 ? 1 : 0)))
        << "every path block is given back";
  }
}

TEST_F(WalkTest, ADirectoryThatCannotBeEnteredGetsItsEntryAndNoOtherDirectorysFiles) {
  // The second pass meets a directory that has gone since the first pass.
  MakeDisk({"DOC/README.TXT", "DOC/INDEX.TXT"});
  console::SelectDrive('B');
  CurrentVolumeName = console::PadRight("DISK", 11, ' ');
  ASSERT_FALSE(scan::PrepareVolume());
  scan::DirectoryList list;
  ASSERT_TRUE(scan::AddDirectoryPath(list, "\\DOC"));
  ASSERT_TRUE(scan::AddDirectoryPath(list, "\\GONE"));
  ChainTail = 0;
  scan::UnreadEntries.clear();
  scan::CatalogDirectories(list);
  scan::FreeDirectoryList(list);
  CloseVolume();
  RestoreSlotOrder();
  const std::vector<Entry> expected{{"<DIR>", "DOC"}, {"INDEX.TXT", "DOC"}, {"README.TXT", "DOC"}, {"<DIR>", "GONE"}};
  EXPECT_EQ(EntriesAfter(1), expected) << Describe(EntriesAfter(1));
  EXPECT_EQ(dos::PendingIoResult(), 0) << "the failed change of directory is the walk's own affair";
  EXPECT_EQ(scan::UnreadEntries, std::vector<std::string>{"\\GONE"}) << "the user is told";
  EXPECT_EQ(CurrentDirectoryOfB(), "B:\\DOC");
  EXPECT_EQ(LiveBlockCount(), 7U) << "five entries and two DirRecs; no path block left";
  EXPECT_TRUE(support::CatalogIsSound());
}

TEST_F(WalkTest, AnUnreadableDirectoryGetsItsEntryAndNoFiles) {
  // As root the permission bits do not hold: the walk runs in a child that gave them up.
  // Each value is one entry: 1000 * (first character of its name, 1 for a directory entry)
  // + first character of its directory path (0 for the root).
  const std::vector<mode_t> modes{0000, 0311, 0644};
  for (mode_t mode : modes) {
    SCOPED_TRACE(mode);
    support::ResetCatalogForTest();
    ClearDisk();
    MakeDisk({"A/ONE.TXT", "B/HIDDEN.TXT", "B/INNER/", "C/THREE.TXT", "TOP.TXT"});
    tree.MakeDir("disk/B", mode);
    MakeHost();
    const support::ChildReport report = support::RunInChild(support::BecomeNobody, [] {
      ReadNewVolume();
      std::vector<int> values;
      for (int s = 2; s <= SlotCount; ++s) {
        const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
        const int name = static_cast<unsigned char>(slot.file->name.view()[0]);
        values.push_back(1000 * name + (slot.dir != nullptr ? slot.dir->path.view()[0] : 0));
      }
      values.push_back(dos::PendingIoResult());
      values.push_back(CheckCatalogAtRest().empty() ? 1 : 0);
      values.push_back(scan::UnreadEntries == std::vector<std::string>{"\\B"} ? 1 : 0);
      return values;
    });
    if (!report.skipped.empty()) GTEST_SKIP() << report.skipped;
    ASSERT_FALSE(report.failed);
    const std::vector<int> expected{1000 * 'T',       1000 * 1 + 'A', 1000 * 'O' + 'A', 1000 * 1 + 'B',
                                    1000 * 1 + 'C',   1000 * 'T' + 'C', 0,              1,
                                    1};  // the unreadable directory is named
    EXPECT_EQ(report.values, expected);
  }
}

// Entries whose names the walk knows but cannot look at (their directory's search permission
// taken away after its names were read: the cache keeps them while its mtime stays) get no entry
// and are each named, with their whole DOS paths, in the order the second pass meets them.
TEST_F(WalkTest, EntriesThatCannotBeLookedAtAreNamedAfterTheWalk) {
  MakeDisk({"A/ONE.TXT", "A/TWO.TXT", "B/SEEN.TXT", "TOP.TXT"});
  ReadNewVolume();
  ASSERT_EQ(SlotCount, 1 + 6);
  ASSERT_TRUE(scan::UnreadEntries.empty());
  support::ResetCatalogForTest();
  chmod(DiskPath("A").c_str(), 0644);
  const support::ChildReport report = support::RunInChild(support::BecomeNobody, [] {
    ReadNewVolume();
    const std::vector<Entry> expected{{"TOP.TXT", "-"}, {"<DIR>", "A"}, {"<DIR>", "B"}, {"SEEN.TXT", "B"}};
    const std::vector<std::string> unread{"\\A\\ONE.TXT", "\\A\\TWO.TXT"};
    return std::vector<int>{EntriesAfter(1) == expected ? 1 : 0, scan::UnreadEntries == unread ? 1 : 0,
                            CheckCatalogAtRest().empty() ? 1 : 0};
  });
  if (!report.skipped.empty()) GTEST_SKIP() << report.skipped;
  ASSERT_FALSE(report.failed);
  EXPECT_EQ(report.values, (std::vector<int>{1, 1, 1})) << "entries, the names of the unread ones, soundness";
}

// A directory the first pass could not list (out of descriptors there, once) is listed by the
// second pass for its files; its subdirectories were never collected, so each is named as
// unread rather than left out in silence.
TEST_F(WalkTest, SubdirectoriesOfADirectoryOnlyTheSecondPassListedAreNamed) {
  MakeDisk({"SUB/FILE.TXT", "SUB/INNER/DEEP.TXT", "TOP.TXT"});
  console::SelectDrive('B');
  dos::ChangeDirectory("\\");
  CurrentVolumeName = console::PadRight("DISK", 11, ' ');
  ASSERT_FALSE(scan::PrepareVolume());
  ChainTail = 0;
  {
    // Listings of the first pass: the root, then SUB, then INNER.
    const dos::ScopedFault fault({dos::FaultKind::List, 2, EMFILE, false, {}});
    scan::ReadDirectoryTree();
    EXPECT_TRUE(dos::FaultWasHit());
  }
  CloseVolume();
  RestoreSlotOrder();
  const std::vector<Entry> expected{{"TOP.TXT", "-"}, {"<DIR>", "SUB"}, {"FILE.TXT", "SUB"}};
  EXPECT_EQ(EntriesAfter(1), expected) << Describe(EntriesAfter(1));
  EXPECT_EQ(scan::UnreadEntries, std::vector<std::string>{"\\SUB\\INNER"});
  EXPECT_FALSE(scan::WalkCutShort);
  EXPECT_TRUE(support::CatalogIsSound());
}

}  // namespace
}  // namespace vexa
