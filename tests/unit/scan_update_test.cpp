// Updating a catalogued volume from the disk in drive B: the fresh entries replace the old ones
// in place, comments follow their entries, and later volumes move up or down with every link,
// directory record, comment slot and volume run; checked against a catalogue built fresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalog/load.h"
#include "catalog/record_heap.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "console/keyboard.h"
#include "console/text.h"
#include "platform/dos.h"
#include "scan/catalog_volume.h"
#include "scan/directory_walk.h"
#include "scan/entry_identity.h"
#include "support/catalog_fixture.h"
#include "support/limits_scope.h"
#include "support/scan_fixture.h"

namespace vexa {
namespace {

using namespace vexa::catalog;
using support::DirSpec;
using support::FileSpec;
using support::SlotRow;
using support::VolumeSpec;
using Comments = std::vector<std::pair<int, std::string>>;

std::vector<FileSpec> Files(std::initializer_list<const char*> names) {
  std::vector<FileSpec> files;
  for (const char* name : names) files.push_back({name, 0, 0});
  return files;
}

// count files named <prefix>0001, <prefix>0002, ...: byte order is number order.
std::vector<FileSpec> Numbered(const std::string& prefix, int count) {
  std::vector<FileSpec> files;
  for (int i = 1; i <= count; ++i) {
    const std::string number = std::to_string(i);
    files.push_back({prefix + std::string(4 - number.size(), '0') + number, 0, 0});
  }
  return files;
}

// The records the slots reference, each once: the heap must hold exactly these.
std::size_t ReferencedRecords() {
  std::set<const void*> records;
  for (int s = 1; s <= SlotCount; ++s) {
    const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
    for (const void* rec : {static_cast<const void*>(slot.file.get()), static_cast<const void*>(slot.dir.get()),
                            static_cast<const void*>(slot.comment.get())}) {
      if (rec != nullptr) records.insert(rec);
    }
  }
  return records.size();
}

struct UpdateCase {
  const char* what;
  std::vector<VolumeSpec> before;
  Comments comments;  // before the update
  int volume;         // the volume updated
  VolumeSpec disk;    // what its disk holds now (the label is the volume's)
  Comments expected;  // where the comments are afterwards
  std::vector<std::string> kept;  // the lines the dropped comments add to CAT.LOS, in order
};

class UpdateTest : public support::ScanTest {
 protected:
  void TearDown() override {
    profile = LimitsProfile::kClassic;
    UseLimits(LimitsProfile::kClassic);
    ScanTest::TearDown();
  }
  // The profile every catalogue of the test is built in.
  static inline LimitsProfile profile = LimitsProfile::kClassic;

  // Writes the volume's tree onto the disk (directory paths use backslashes).
  void WriteDisk(const VolumeSpec& layout) {
    ClearDisk();
    for (const FileSpec& file : layout.rootFiles) MakeDisk({file.name});
    for (const DirSpec& dir : layout.dirs) {
      std::string path = dir.path;
      std::replace(path.begin(), path.end(), '\\', '/');
      MakeDisk({path + "/"});
      for (const FileSpec& file : dir.files) MakeDisk({path + "/" + file.name});
    }
    MakeHost();
  }

  static void Build(const std::vector<VolumeSpec>& volumes, const Comments& comments) {
    support::ResetCatalogForTest();
    UseLimits(profile);
    for (const VolumeSpec& volume : volumes) ASSERT_TRUE(support::AddTestVolume(volume));
    for (const auto& [slot, text] : comments) ASSERT_TRUE(support::AttachTestComment(slot, text));
  }

  // The catalogue the update must give: the same volumes with the updated one read afresh.
  static std::vector<SlotRow> Expected(const UpdateCase& c) {
    std::vector<VolumeSpec> volumes = c.before;
    VolumeSpec fresh = c.disk;
    fresh.label = volumes[static_cast<std::size_t>(c.volume - 1)].label;
    volumes[static_cast<std::size_t>(c.volume - 1)] = fresh;
    Build(volumes, c.expected);
    return support::SnapshotCatalog();
  }

  // Builds the case's catalogue, writes the disk and runs the update (with a key for the
  // dropped comments' message when the case drops any); the result's rows.
  std::vector<SlotRow> RunUpdate(const UpdateCase& c) {
    WriteDisk(c.disk);
    Build(c.before, c.comments);
    DataInMemory = false;
    std::filesystem::remove(tree.Path(kKeptFile));
    if (!c.kept.empty()) term.Type("x");
    console::SelectDrive('B');
    dos::ChangeDirectory("\\");
    scan::UpdateVolume(c.volume);
    return support::SnapshotCatalog();
  }

  // The CR LF lines of CAT.LOS, or none when there is no such file.
  std::optional<std::string> KeptFile() const { return tree.ReadFile(kKeptFile); }
  static std::optional<std::string> Lines(const std::vector<std::string>& lines) {
    if (lines.empty()) return std::nullopt;
    std::string all;
    for (const std::string& line : lines) all += line + "\r\n";
    return all;
  }

  static constexpr const char* kKeptFile = "c/CATALOG/CAT.LOS";

  // The case in each profile: the same result, slot for slot.
  void CheckCase(const UpdateCase& c) {
    CheckCaseIn(LimitsProfile::kClassic, c);
    const std::vector<SlotRow> classic = RunUpdate(c);
    CheckCaseIn(LimitsProfile::kLarge, c);
    EXPECT_EQ(RunUpdate(c), classic) << "the large profile's update differs";
    profile = LimitsProfile::kClassic;
    RunUpdate(c);  // the tests go on in the classic profile
  }

  void CheckCaseIn(LimitsProfile chosen, const UpdateCase& c) {
    SCOPED_TRACE(chosen == LimitsProfile::kLarge ? "large profile" : "classic profile");
    profile = chosen;
    const std::vector<SlotRow> rows = RunUpdate(c);
    EXPECT_TRUE(term.ScriptDone()) << "a key only when comments were dropped";
    EXPECT_EQ(KeptFile(), Lines(c.kept));
    const std::string lastRead = c.disk.dirs.empty() ? "" : c.disk.dirs.back().path;
    EXPECT_EQ(dos::CurrentDirectory(0), "B:\\" + lastRead) << "the drive stays where the walk ended";
    EXPECT_TRUE(support::CatalogIsSound());
    EXPECT_EQ(LiveBlockCount(), ReferencedRecords()) << "no record left behind in the heap";
    EXPECT_EQ(CurrentVolume, VolumeCount);
    EXPECT_FALSE(CatalogSaved);
    EXPECT_FALSE(DataInMemory) << "an update leaves DataInMemory as it was";
    EXPECT_EQ(SortKind, SortOrder::kUnsorted);
    ASSERT_EQ(SlotTable.size(), static_cast<std::size_t>(ActiveLimits().slots) + 1) << "no room left aside";
    for (int s = SlotCount + 1; s <= ActiveLimits().slots; ++s) {
      const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
      ASSERT_TRUE(slot.file == nullptr && slot.dir == nullptr && slot.comment == nullptr) << "slot " << s;
    }
    const std::vector<SlotRow> expected = Expected(c);
    EXPECT_EQ(rows, expected) << "got:\n" << support::FormatRows(rows) << "expected:\n" << support::FormatRows(expected);
  }
};

const VolumeSpec kLater{"LATER", 0, {}, {{"D", Files({"F1", "F2"})}}};

TEST_F(UpdateTest, GrowingVolumeMovesTheLaterVolumeUpWithItsLinksAndComments) {
  // Volume 1 holds slots 1-5 and volume 2 slots 6-9; the disk now has six entries, so d = 2.
  const UpdateCase c{
      "the worked example",
      {{"WORK", 0, Files({"A.TXT", "OLD.TXT"}), {{"SRC", Files({"X.C"})}}}, kLater},
      {{1, "volume note"}, {2, "alpha"}, {3, "gone with its file"}, {4, "sources"}, {5, "ex"}, {7, "later dir"},
       {8, "later one"}},
      1,
      {"", 0, Files({"A.TXT", "B.TXT"}), {{"SRC", Files({"X.C", "Y.C", "Z.C"})}}},
      {{1, "volume note"}, {2, "alpha"}, {4, "sources"}, {5, "ex"}, {9, "later dir"}, {10, "later one"}},
      {"1988-07-10\tWORK       \t\\OLD.TXT\tgone with its file"},
  };
  CheckCase(c);
  // The example's own figures, read off the result.
  RunUpdate(c);
  EXPECT_EQ(SlotCount, 11);
  EXPECT_EQ(VolumeTable[1].lastSlot, 7);
  EXPECT_EQ(VolumeTable[2].firstSlot, 8);
  EXPECT_EQ(VolumeTable[2].lastSlot, 11);
  EXPECT_EQ(SlotTable[10].file->link, 9) << "volume 2's link of 7 has become 9";
  EXPECT_EQ(SlotTable[5].file->link, 4) << "a fresh link of 12 has become 4";
}

TEST_F(UpdateTest, ShrinkingAndUnchangedVolumesKeepTheCatalogueOneRun) {
  const VolumeSpec three{"THREE", 0, Files({"T1"}), {{"T", Files({"T2", "T3"})}}};
  const std::vector<UpdateCase> cases{
      {"the first of three shrinks by 5",
       {{"ONE", 0, Files({"A", "B", "C", "D", "E", "F"}), {{"DOC", Files({"G", "H"})}}}, kLater, three},
       {{2, "a"}, {7, "f"}, {8, "doc"}, {10, "h"}, {12, "later dir"}, {14, "later two"}, {16, "t1"}, {18, "t2"}},
       1,
       {"", 0, Files({"A", "F"}), {{"DOC", Files({"H"})}}},
       {{2, "a"}, {3, "f"}, {4, "doc"}, {5, "h"}, {7, "later dir"}, {9, "later two"}, {11, "t1"}, {13, "t2"}},
       {}},
      {"a middle volume shrinks; a file that moved loses its comment, its directory keeps one",
       {{"ONE", 0, Files({"A"}), {}}, {"TWO", 0, Files({"R"}), {{"SRC", Files({"X.C", "Y.C"})}, {"TMP", Files({"Z"})}}},
        three},
       {{2, "a"}, {4, "r"}, {5, "src"}, {6, "x moved"}, {7, "y"}, {8, "tmp gone"}, {11, "t1"}, {13, "t2"}},
       2,
       {"", 0, Files({"R"}), {{"DOC", Files({"X.C"})}, {"SRC", Files({"Y.C"})}}},
       {{2, "a"}, {4, "r"}, {7, "src"}, {8, "y"}, {10, "t1"}, {12, "t2"}},
       {"1988-07-10\tTWO        \t\\SRC\\X.C\tx moved", "1988-07-10\tTWO        \t\\TMP\\\ttmp gone"}},
      {"the last volume grows",
       {{"ONE", 0, Files({"A"}), {}}, {"TWO", 0, Files({"R"}), {{"SRC", Files({"X.C"})}}}},
       {{1, "one"}, {4, "r"}, {5, "src"}, {6, "x"}},
       2,
       {"", 0, Files({"NEW", "R"}), {{"SRC", Files({"W.C", "X.C"})}, {"SRC\\LIB", Files({"L.C"})}}},
       {{1, "one"}, {5, "r"}, {6, "src"}, {8, "x"}},
       {}},
      {"an unchanged disk keeps every comment in its slot",
       {{"ONE", 0, Files({"A", "B"}), {{"DOC", Files({"C"})}}}, kLater},
       {{1, "v"}, {2, "a"}, {3, "b"}, {4, "doc"}, {5, "c"}, {8, "f1"}},
       1,
       {"", 0, Files({"A", "B"}), {{"DOC", Files({"C"})}}},
       {{1, "v"}, {2, "a"}, {3, "b"}, {4, "doc"}, {5, "c"}, {8, "f1"}},
       {}},
      {"two directories cut to the same 40 characters each keep their file's comment",
       {{"DEEP", 0, {},
         {{"AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\LONGNAM1", Files({"FILE.TXT"})},
          {"AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\LONGNAM2", Files({"FILE.TXT"})}}},
        kLater},
       {{3, "first"}, {5, "second"}},
       1,
       {"", 0, {},
        {{"AAAAAAAA", {}},
         {"AAAAAAAA\\BBBBBBBB", {}},
         {"AAAAAAAA\\BBBBBBBB\\CCCCCCCC", {}},
         {"AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD", {}},
         {"AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\LONGNAM1", Files({"FILE.TXT"})},
         {"AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\LONGNAM2", Files({"FILE.TXT"})}}},
       {{7, "first"}, {9, "second"}},
       {}},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.what);
    CheckCase(c);
  }
}

TEST_F(UpdateTest, NearlyFullCatalogueGrowsToItsLastSlotsWithoutPassingThem) {
  // 3850 slots; the updated volume had 100 entries and its disk now holds 150.
  const UpdateCase c{
      "3850 slots, 100 entries become 150",
      {{"FIRST", 0, Numbered("F", 100), {}}, {"REST", 0, Numbered("R", 3748), {}}},
      {{101, "last of the first"}, {3850, "last of all"}},
      1,
      {"", 0, Numbered("F", 150), {}},
      {{101, "last of the first"}, {3900, "last of all"}},
      {},
  };
  CheckCase(c);
  RunUpdate(c);
  EXPECT_EQ(SlotCount, 3900);
}

TEST_F(UpdateTest, AReadingThatDoesNotFitLeavesTheVolumeAsItWas) {
  // 3990 slots; the updated volume's disk now holds 101 files, but only 10 slots are free:
  // the index error is shown (two keys) and no entry or comment is lost.
  const std::vector<VolumeSpec> before{{"FIRST", 7, Numbered("F", 100), {}}, {"REST", 0, Numbered("R", 3888), {}}};
  const Comments comments{{1, "the volume"}, {50, "a file"}, {3990, "last of all"}};
  Build(before, comments);
  const std::vector<SlotRow> expected = support::SnapshotCatalog();
  WriteDisk({"", 0, Numbered("F", 101), {}});
  Build(before, comments);
  term.Type("xy");
  console::SelectDrive('B');
  dos::ChangeDirectory("\\");
  scan::UpdateVolume(1);
  EXPECT_TRUE(term.ScriptDone()) << "the index error needs its two keys";
  EXPECT_TRUE(support::CatalogIsSound());
  EXPECT_EQ(LiveBlockCount(), ReferencedRecords()) << "the partial reading is freed";
  const std::vector<SlotRow> rows = support::SnapshotCatalog();
  EXPECT_EQ(rows, expected) << support::FormatRows(rows);
  EXPECT_EQ(SlotTable[1].file->size.get(), 7) << "the free space of the old reading stays";
}

// count files named <prefix>00001, <prefix>00002, ...
std::vector<FileSpec> Numbered5(const std::string& prefix, int count) {
  std::vector<FileSpec> files;
  for (int i = 1; i <= count; ++i) {
    const std::string number = std::to_string(i);
    files.push_back({prefix + std::string(5 - number.size(), '0') + number, 0, 0});
  }
  return files;
}

// 31000 slots of 32000: the first volume's 20000 entries become 1500. Read beside the old
// entries the fresh ones would need slot 32500; the large profile sets the old ones aside
// first, so the update goes through, its comments carried and the later volume moved down.
TEST_F(UpdateTest, TheLargeProfileUpdatesAVolumeWhoseReadingWouldNotFitBesideIt) {
  const UpdateCase c{
      "20000 entries become 1500 beside 11000",
      {{"FIRST", 0, Numbered5("F", 19999), {}}, {"REST", 0, Numbered5("R", 10999), {}}},
      {{1, "the volume"}, {2, "first file"}, {1500, "kept"}, {5000, "gone"}, {31000, "last of all"}},
      1,
      {"", 0, Numbered5("F", 1500), {}},
      {{1, "the volume"}, {2, "first file"}, {1500, "kept"}, {12501, "last of all"}},
      {"1988-07-10\tFIRST      \t\\F04999\tgone"},
  };
  CheckCaseIn(LimitsProfile::kLarge, c);
  EXPECT_EQ(SlotCount, 12501);
}

// In the large profile too a reading that does not fit the slots keeps the volume: the old
// entries set aside come back to their slots, the later volume with them.
TEST_F(UpdateTest, TheLargeProfileKeepsAVolumeWhoseReadingDoesNotFit) {
  profile = LimitsProfile::kLarge;
  const std::vector<VolumeSpec> before{{"FIRST", 7, Numbered5("F", 99), {}}, {"REST", 0, Numbered5("R", 30899), {}}};
  const Comments comments{{1, "the volume"}, {50, "a file"}, {31000, "last of all"}};
  WriteDisk({"", 0, Numbered5("F", 1100), {}});
  Build(before, comments);
  const std::vector<SlotRow> expected = support::SnapshotCatalog();
  term.Type("xy");
  console::SelectDrive('B');
  dos::ChangeDirectory("\\");
  scan::UpdateVolume(1);
  EXPECT_TRUE(term.ScriptDone()) << "the index error needs its two keys";
  EXPECT_TRUE(support::CatalogIsSound());
  EXPECT_EQ(LiveBlockCount(), ReferencedRecords()) << "the partial reading is freed";
  EXPECT_EQ(support::SnapshotCatalog(), expected);
  EXPECT_EQ(SlotTable.size(), 32001u);
  EXPECT_EQ(SlotTable[1].file->size.get(), 7);
}

TEST_F(UpdateTest, TooManySubdirectoriesKeepTheVolumeAsItWasAndSaySo) {
  // The disk now has 51 subdirectories: the box, whose last row says the volume was kept, and
  // every old entry and comment stays, as after a reading that does not fit the slots.
  const std::vector<VolumeSpec> before{{"ONE", 7, Files({"A", "B"}), {{"DOC", Files({"C"})}}}, kLater};
  const Comments comments{{1, "volume note"}, {2, "a"}, {4, "doc"}, {5, "c"}, {8, "f1"}};
  VolumeSpec crowded{"", 0, Files({"A"}), {}};
  for (int i = 1; i <= 51; ++i) crowded.dirs.push_back({"D" + std::to_string(100 + i), {}});
  WriteDisk(crowded);
  Build(before, comments);
  const std::vector<SlotRow> expected = support::SnapshotCatalog();
  term.Type("x");
  console::SelectDrive('B');
  dos::ChangeDirectory("\\");
  scan::UpdateVolume(1);
  EXPECT_TRUE(term.ScriptDone()) << "the box waits for one key";
  const std::vector<std::string> box{
      "Too Many Nested Sub-Directories to catalog.",
      " There may be a problem with this disk.",
      "  Press any key to continue",
      " The catalogued volume was kept as it was.",
  };
  for (std::size_t i = 0; i < box.size(); ++i) {
    EXPECT_EQ(term.Row(14 + static_cast<int>(i)).substr(27, 51), console::PadRight(box[i], 51, ' ')) << term.Dump();
  }
  EXPECT_TRUE(support::CatalogIsSound());
  EXPECT_EQ(LiveBlockCount(), ReferencedRecords());
  const std::vector<SlotRow> rows = support::SnapshotCatalog();
  EXPECT_EQ(rows, expected) << support::FormatRows(rows);
  EXPECT_EQ(SlotTable[1].file->size.get(), 7) << "the free space of the old reading stays";
  // A save and a load give the same volume back.
  term.Type("NNN");
  ASSERT_TRUE(SaveCatalog()) << term.Dump();
  ResetCatalogState();
  ASSERT_TRUE(LoadCatalog(false)) << term.Dump();
  EXPECT_TRUE(support::CatalogIsSound());
  EXPECT_EQ(support::SnapshotCatalog(), expected) << support::FormatRows(support::SnapshotCatalog());
}

TEST_F(UpdateTest, CommentsSurviveASaveAndLoadAfterTheUpdate) {
  const UpdateCase c{
      "the first of three shrinks",
      {{"ONE", 0, Files({"A", "B", "C"}), {{"DOC", Files({"D"})}}}, kLater, {"THREE", 0, Files({"T"}), {}}},
      {{1, "one"}, {3, "b"}, {4, "c gone"}, {5, "doc"}, {6, "d"}, {9, "f1"}, {11, "three"}, {12, "t"}},
      1,
      {"", 0, Files({"B"}), {{"DOC", Files({"D"})}}},
      {{1, "one"}, {2, "b"}, {3, "doc"}, {4, "d"}, {7, "f1"}, {9, "three"}, {10, "t"}},
      {"1988-07-10\tONE        \t\\C\tc gone"},
  };
  const std::vector<SlotRow> updated = RunUpdate(c);
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(KeptFile(), Lines(c.kept));
  EXPECT_TRUE(support::CatalogIsSound());
  term.Type("NNN");  // whatever the save may ask
  ASSERT_TRUE(SaveCatalog()) << term.Dump();
  ResetCatalogState();
  ASSERT_TRUE(LoadCatalog(false)) << term.Dump();
  EXPECT_TRUE(support::CatalogIsSound());
  EXPECT_EQ(support::SnapshotCatalog(), updated) << support::FormatRows(support::SnapshotCatalog());
  EXPECT_EQ(support::SnapshotCatalog(), Expected(c));
}


// Without host names an old comment goes to the first fresh entry of the same 8.3 name and
// directory path that has none yet. Catalogues full of such twins (names repeated within a
// directory, directories of the same path, fresh entries already commented) against that rule
// taken literally, one fresh entry after the other.
TEST(CarryComments, ByShortNameEachGoesToTheFirstFreeTwinInSlotOrder) {
  std::uint32_t seed = 12345;
  const auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const auto makeVolume = [&](const char* label) { return support::TwinVolume(label, 6, {"D", "E", "D"}, next); };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    support::ResetCatalogForTest();
    ASSERT_TRUE(support::AddTestVolume(makeVolume("OLD")));
    ASSERT_TRUE(support::AddTestVolume(makeVolume("FRESH")));
    const VolumeRun old = VolumeTable[1];
    const VolumeRun fresh = VolumeTable[2];
    std::vector<bool> commented(static_cast<std::size_t>(SlotCount) + 1, false);
    for (int s = 2; s <= SlotCount; ++s) {
      if (s == fresh.firstSlot || next(s < fresh.firstSlot ? 3 : 6) != 0) continue;
      ASSERT_TRUE(support::AttachTestComment(s, "c" + std::to_string(s)));
      commented[static_cast<std::size_t>(s)] = true;
    }
    const auto key = [](int s) {
      const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
      return slot.file->name.str() + "|" + (slot.dir != nullptr ? slot.dir->path.str() : "");
    };
    std::vector<std::string> expected(static_cast<std::size_t>(SlotCount) + 1);
    for (int s = 1; s <= SlotCount; ++s) {
      if (commented[static_cast<std::size_t>(s)]) expected[static_cast<std::size_t>(s)] = "c" + std::to_string(s);
    }
    for (int i = old.firstSlot + 1; i <= old.lastSlot; ++i) {
      if (!commented[static_cast<std::size_t>(i)]) continue;
      for (int j = fresh.firstSlot + 1; j <= fresh.lastSlot; ++j) {
        if (commented[static_cast<std::size_t>(j)] || key(j) != key(i)) continue;
        commented[static_cast<std::size_t>(j)] = true;
        commented[static_cast<std::size_t>(i)] = false;
        expected[static_cast<std::size_t>(j)] = expected[static_cast<std::size_t>(i)];
        expected[static_cast<std::size_t>(i)].clear();
        break;
      }
    }
    scan::CarryComments(old.firstSlot + 1, old.lastSlot, fresh.firstSlot + 1, fresh.lastSlot);
    for (int s = 1; s <= SlotCount; ++s) {
      const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
      EXPECT_EQ(slot.comment != nullptr ? slot.comment->text.str() : "", expected[static_cast<std::size_t>(s)])
          << "slot " << s << " " << key(s);
    }
  }
}

}  // namespace
}  // namespace vexa
