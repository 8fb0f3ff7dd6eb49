// The catalogue store: entries and directory chains as the walk makes them, path cuts, the
// root's missing entry, CloseVolume, loaded records, heap exhaustion, the estimate and dates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/invariants.h"
#include "catalog/record_heap.h"
#include "catalog/store.h"
#include "support/catalog_fixture.h"

namespace vexa::catalog {
namespace {

using support::AddTestVolume;
using support::CatalogIsSound;

// Sizes of the heap requests that were refused, in order. It lives outside the fixture because the
// handler is a free function with no access to a test object, so SetUp has to empty it before each
// test.
std::vector<std::size_t> failedRequests;
void RecordFailure(std::size_t size) { failedRequests.push_back(size); }

class CatalogStore : public support::CatalogTest {
 protected:
  void SetUp() override {
    support::CatalogTest::SetUp();
    failedRequests.clear();
    SetHeapFailureHandler(RecordFailure);
  }
  // Slot numbers index the table directly and entries start at 1. There is no bounds check here,
  // so callers pass only numbers from 0 to kClassicSlots.
  static CatalogSlot& Slot(int s) { return SlotTable[static_cast<std::size_t>(s)]; }

  // Opens volume CurrentVolume + 1 with its volume entry, as cataloguing a new disk does.
  static void OpenVolume(const std::string& label) {
    ++CurrentVolume;
    ++CurrentSlot;
    ASSERT_TRUE(AddVolumeEntry(label, 123));
    ChainTail = 0;
  }
};

// The worked example of the walk: volume 2 from slot 11, root A.TXT and B.TXT, DOC empty,
// SRC with X.C, SRC\LIB with Y.C.
TEST_F(CatalogStore, WalkPatternBuildsRootChainsAndDirectoryChains) {
  // One volume entry and nine files fill slots 1 to 10, which makes the second volume start at
  // slot 11. Links and runs that were wrongly counted from the start of the volume would then show
  // up.
  support::VolumeSpec first{"FIRST", 10, {}, {}};
  for (int i = 0; i < 9; ++i) first.rootFiles.push_back({"F" + std::to_string(i) + ".DAT", i});
  ASSERT_TRUE(AddTestVolume(first));
  ASSERT_EQ(SlotCount, 10);
  ASSERT_TRUE(AddTestVolume(
      {"SECOND", 720, {{"A.TXT"}, {"B.TXT"}}, {{"DOC", {}}, {"SRC", {{"X.C"}}}, {"SRC\\LIB", {{"Y.C"}}}}}));

  struct Row {
    int slot;
    EntryKind kind;
    const char* name;
    int link;
    const char* dirPath;  // nullptr: no DirRec
    int lastSlot;
  };
  // Each link names the previous entry of the same chain, and 0 ends it. B.TXT (13) points back to
  // A.TXT (12), while each directory entry starts a new chain with link 0 and its first file
  // points back to it, as X.C (16) does to SRC (15). An empty directory such as DOC has its own
  // slot as lastSlot.
  const Row rows[] = {
      {11, EntryKind::kVolume, "\0SECOND     ", 0, nullptr, 0}, {12, EntryKind::kFile, "A.TXT", 0, nullptr, 0},
      {13, EntryKind::kFile, "B.TXT", 12, nullptr, 0},          {14, EntryKind::kDirectory, "\x01", 0, "DOC", 14},
      {15, EntryKind::kDirectory, "\x01", 0, "SRC", 16},        {16, EntryKind::kFile, "X.C", 15, "SRC", 16},
      {17, EntryKind::kDirectory, "\x01", 0, "SRC\\LIB", 18},   {18, EntryKind::kFile, "Y.C", 17, "SRC\\LIB", 18},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slot);
    const CatalogSlot& slot = Slot(row.slot);
    ASSERT_NE(slot.file, nullptr);
    EXPECT_EQ(KindOf(*slot.file), row.kind);
    // Volume names begin with NUL, so a plain length count would give 0; their full 12 bytes are
    // taken instead.
    const std::string name(row.name, row.kind == EntryKind::kVolume ? 12 : std::char_traits<char>::length(row.name));
    EXPECT_EQ(slot.file->name.str(), name);
    EXPECT_EQ(slot.file->link, row.link);
    EXPECT_EQ(slot.file->slot, row.slot);
    EXPECT_EQ(slot.file->volume, 2);
    EXPECT_EQ(slot.comment, nullptr);
    if (row.dirPath == nullptr) {
      EXPECT_EQ(slot.dir, nullptr);
    } else {
      ASSERT_NE(slot.dir, nullptr);
      EXPECT_EQ(slot.dir->path.str(), row.dirPath);
      EXPECT_EQ(slot.dir->lastSlot, row.lastSlot);
    }
  }
  // The directory entry and its file share one DirRec rather than holding equal copies. That is
  // why adding X.C in slot 16 also raises the lastSlot seen through slot 15.
  EXPECT_EQ(Slot(15).dir, Slot(16).dir);
  EXPECT_EQ(Slot(14).dir->number, 1);
  EXPECT_EQ(Slot(17).dir->number, 3);
  EXPECT_EQ(DirCounter, 3);
  EXPECT_EQ(Slot(11).file->size, 720);
  EXPECT_EQ(Slot(11).file->time, 0);
  EXPECT_EQ(VolumeTable[2].firstSlot, 11);
  EXPECT_EQ(VolumeTable[2].lastSlot, 18);
  EXPECT_EQ(SlotCount, 18);
  EXPECT_EQ(VolumeCount, 2);
  EXPECT_EQ(ChainTail, 18);
  EXPECT_TRUE(CatalogIsSound());
}

// Adding the directory entry makes slot 2 the ChainTail and hands its DirRec back through dir. The
// file entry then takes both, so it links to 2 and moves the directory's lastSlot on to 3. The
// 16-character name keeps its first 12 characters, which drops the extension altogether.
TEST_F(CatalogStore, FileEntryTakesTheSearchResultAndCutsTheName) {
  OpenVolume("WORK");
  DirRef dir;
  ++CurrentSlot;
  ASSERT_EQ(AddDirectoryEntry("TOOLS", dir, FoundEntry{"TOOLS", 0x12345678, 99}), DirectoryEntryResult::kMade);
  EXPECT_EQ(Slot(2).file->time, 0x12345678);  // a directory entry keeps whatever the search record held
  EXPECT_EQ(Slot(2).file->size, 99);
  ++CurrentSlot;
  ASSERT_TRUE(AddFileEntry(ChainTail, dir, FoundEntry{"VERYLONGNAME.EXE", -5, 2147483647}));
  const FileRec& rec = *Slot(3).file;
  EXPECT_EQ(rec.name, "VERYLONGNAME");
  EXPECT_EQ(rec.time, -5);
  EXPECT_EQ(rec.size, 2147483647);
  EXPECT_EQ(rec.link, 2);
  EXPECT_EQ(dir->lastSlot, 3);
  CloseVolume();
  EXPECT_TRUE(CatalogIsSound());
}

TEST_F(CatalogStore, DirectoryPathsAreCutTo40AndTheRootMakesNoEntry) {
  OpenVolume("WORK");
  // Four groups of nine characters and a last one of nine make 45, so the cut at 40 falls inside
  // the last name, after ABCD.
  const std::string path45 = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGHI";
  ASSERT_EQ(path45.size(), 45u);
  DirRef dir;
  ++CurrentSlot;
  ASSERT_EQ(AddDirectoryEntry(path45, dir, FoundEntry{}), DirectoryEntryResult::kMade);
  EXPECT_EQ(dir->path.str(), path45.substr(0, 40));

  ++CurrentSlot;
  // An empty path is the root: the call clears dir, so files added with it belong to no DirRec,
  // and it uses up neither the slot nor a directory number. dir still pointed to the long path
  // before the call, which makes the null check meaningful.
  EXPECT_EQ(AddDirectoryEntry("", dir, FoundEntry{}), DirectoryEntryResult::kRoot);
  EXPECT_EQ(dir, nullptr);
  EXPECT_EQ(Slot(CurrentSlot).file, nullptr);
  EXPECT_EQ(DirCounter, 1);
  // Without this step CurrentSlot would stay at 3, and CloseVolume would record a run ending in a
  // slot that holds no entry.
  --CurrentSlot;  // the caller gives the slot back
  CloseVolume();
  EXPECT_EQ(SlotCount, 2);
  EXPECT_TRUE(CatalogIsSound());
}

TEST_F(CatalogStore, VolumeWithOnlyItsVolumeEntryIsARunOfOne) {
  ASSERT_TRUE(AddTestVolume({"EMPTY", 0, {}, {}}));
  EXPECT_EQ(VolumeTable[1].firstSlot, 1);
  EXPECT_EQ(VolumeTable[1].lastSlot, 1);
  // Each volume uses one slot for its own entry, so subtracting the volumes from the slots leaves
  // files and directories: here 1 - 1 = 0.
  EXPECT_EQ(SlotCount - VolumeCount, 0);  // the status panel's file total
  EXPECT_TRUE(CatalogIsSound());
}

TEST_F(CatalogStore, CloseVolumeRecordsTheRunAndOnlyRaisesTheCounts) {
  struct Case {
    const char* what;
    int volumeCount, slotCount, currentVolume, currentSlot;
    int wantVolumeCount, wantSlotCount;
  };
  // Each count becomes the larger of its old value and the current position, while lastSlot is
  // overwritten in every case. In the second row volume 1 ends at 26, so the slot count rises from
  // 20 to 26 but the volume count stays 3. In the third row neither rises, because 14 is below 20
  // and 2 is below 3.
  const Case cases[] = {
      {"new volume", 1, 5, 2, 9, 2, 9},
      {"update that grew: counts stay", 3, 20, 1, 26, 3, 26},
      {"update of an earlier volume", 3, 20, 2, 14, 3, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sets the counters directly without building any records, so this test checks only the
    // arithmetic and makes no soundness check.
    VolumeCount = c.volumeCount;
    SlotCount = c.slotCount;
    CurrentVolume = c.currentVolume;
    CurrentSlot = c.currentSlot;
    CloseVolume();
    EXPECT_EQ(VolumeTable[static_cast<std::size_t>(c.currentVolume)].lastSlot, c.currentSlot);
    EXPECT_EQ(VolumeCount, c.wantVolumeCount);
    EXPECT_EQ(SlotCount, c.wantSlotCount);
  }
}

TEST_F(CatalogStore, EntriesAreRefusedOutsideAFreshSlot) {
  ASSERT_TRUE(AddTestVolume({"WORK", 0, {{"A.TXT"}}, {}}));
  const std::size_t blocks = LiveBlockCount();
  DirRef dir;
  for (int slot : {0, 1, 2, kClassicSlots + 1}) {  // 1 and 2 are used, 0 and 4001 do not exist
    SCOPED_TRACE(slot);
    CurrentSlot = slot;
    // A refusal has to come before any memory is requested. The unchanged block count and the
    // empty failure list after the loop show that nothing was allocated and no request failed.
    EXPECT_FALSE(AddFileEntry(0, nullptr, FoundEntry{"B.TXT"}));
    EXPECT_EQ(AddDirectoryEntry("SUB", dir, FoundEntry{}), DirectoryEntryResult::kFailed);
  }
  // Puts the position back on the last used slot, since the loop leaves it at 4001.
  CurrentSlot = SlotCount;
  EXPECT_EQ(LiveBlockCount(), blocks);
  EXPECT_EQ(Slot(2).file->name, "A.TXT");
  EXPECT_TRUE(failedRequests.empty());
  EXPECT_TRUE(CatalogIsSound());
}

TEST_F(CatalogStore, HeapExhaustionLeavesTheCatalogueUnchanged) {
  const support::VolumeSpec volume{"WORK", 0, {{"A.TXT"}}, {{"SUB", {{"B.TXT"}}}}};
  ASSERT_TRUE(AddTestVolume(volume));
  // Bytes taken by the volume: four file records and one DirRec. Each case adds its room to this
  // figure, so that after the same volume is rebuilt exactly that many bytes are free.
  const std::size_t used = HeapBudget() - LargestFreeBlock();
  struct Case {
    const char* what;
    std::size_t room;  // bytes left in the heap once the volume is built
    bool directory;
    std::size_t failedSize;
  };
  // A file record needs 27 bytes and a DirRec 45. With 44 free the refused size is 45, not 27,
  // which shows that the DirRec is requested first. With 45 free the DirRec fits and leaves
  // nothing for the entry's 27, so the DirRec already made has to be given back.
  const Case cases[] = {
      {"file entry, no room", 26, false, 27},
      {"directory, no room for its DirRec", 44, true, 45},
      {"directory, DirRec fits but its entry does not", 45, true, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetHeapBudget(used + c.room);
    ResetCatalogState();
    ASSERT_TRUE(AddTestVolume(volume));
    DirRef sub = Slot(3).dir;  // the walk goes on reading more of volume 1
    failedRequests.clear();
    const int tail = ChainTail;
    const int dirs = DirCounter;
    const std::size_t blocks = LiveBlockCount();
    ++CurrentSlot;
    if (c.directory) {
      // Starts as a second reference to SUB's DirRec, so the test can see that failure clears the
      // caller's variable while sub still holds the record.
      DirRef dir = sub;
      EXPECT_EQ(AddDirectoryEntry("NEW", dir, FoundEntry{}), DirectoryEntryResult::kFailed);
      EXPECT_EQ(dir, nullptr);
    } else {
      EXPECT_FALSE(AddFileEntry(ChainTail, sub, FoundEntry{"C.TXT"}));
    }
    EXPECT_EQ(failedRequests, std::vector<std::size_t>{c.failedSize});
    EXPECT_EQ(Slot(CurrentSlot).file, nullptr);
    --CurrentSlot;  // the caller gives the slot back
    // A failed add must not move any shared state: the tail, the directory counter and the
    // lastSlot of SUB, still 4 for B.TXT, keep their values. The block count and the free bytes
    // show that a half-made directory leaves no DirRec behind.
    EXPECT_EQ(ChainTail, tail);
    EXPECT_EQ(DirCounter, dirs);
    EXPECT_EQ(sub->lastSlot, 4);
    EXPECT_EQ(LiveBlockCount(), blocks);
    EXPECT_EQ(LargestFreeBlock(), c.room);
    EXPECT_TRUE(CatalogIsSound());
  }
}

TEST_F(CatalogStore, VolumeEntryFailureChangesNothing) {
  // One byte less than the 27 a volume entry needs, so the very first request fails. The slot and
  // volume numbers must return to 0, or the next volume would start after a gap.
  SetHeapBudget(26);
  EXPECT_FALSE(AddTestVolume({"WORK", 0, {}, {}}));
  EXPECT_EQ(failedRequests, std::vector<std::size_t>{27});
  EXPECT_EQ(CurrentSlot, 0);
  EXPECT_EQ(CurrentVolume, 0);
  EXPECT_EQ(Slot(1).file, nullptr);
  EXPECT_TRUE(CatalogIsSound());
}

TEST_F(CatalogStore, LoadedRecordsAreInstalledAsStoredAndClearCatalogGivesEverythingBack) {
  ASSERT_TRUE(AddTestVolume({"OLD", 0, {{"A.TXT"}}, {{"SUB", {{"B.TXT"}}}}}));
  ASSERT_TRUE(support::AttachTestComment(4, "kept?"));
  FileRec stored;
  // These values deliberately disagree with their destination: the record says slot 3 and volume 9
  // but goes into slot 4. The byte comparison below shows that installing neither corrects nor
  // rejects them.
  stored.link = 7;
  stored.slot = 3;
  stored.name = "LOADED.DAT";
  stored.volume = 9;
  stored.time = 42;
  stored.size = 1000;
  // Replacing the record also drops the slot's references to its directory and comment, so the
  // loaded entry does not inherit those of the file that was there.
  ASSERT_TRUE(InstallLoadedRecord(4, stored));  // slot 4 held a file with a dir and a comment
  EXPECT_EQ(Slot(4).dir, nullptr);
  EXPECT_EQ(Slot(4).comment, nullptr);
  EXPECT_EQ(RecordBytes(*Slot(4).file), RecordBytes(stored));
  EXPECT_FALSE(InstallLoadedRecord(0, stored));
  EXPECT_FALSE(InstallLoadedRecord(kClassicSlots + 1, stored));

  CurrentVolumeName = "OLD";
  ClearCatalog();
  // Checked while the table still exists, so the zero shows that clearing released every record,
  // not that the test ended.
  EXPECT_EQ(LiveBlockCount(), 0u);
  EXPECT_EQ(SlotCount, 0);
  EXPECT_EQ(VolumeCount, 0);
  EXPECT_EQ(CurrentVolumeName.str(), "");
  EXPECT_EQ(Slot(4).file, nullptr);
  EXPECT_EQ(VolumeTable[1].lastSlot, 0);
  EXPECT_EQ(SortIndex[kClassicSlots], kClassicSlots);
  EXPECT_EQ(EstimateMemory().files, kClassicSlots);
  EXPECT_TRUE(CatalogIsSound());
}

// A clear in the middle of a command, when slots past SlotCount hold records and SortIndex is
// permuted beyond it, still leaves every slot absent and every position its own slot number.
TEST_F(CatalogStore, ClearCatalogEmptiesEverySlotAndEveryPositionWhateverTheCounts) {
  ASSERT_TRUE(AddTestVolume({"WORK", 0, {{"A.TXT"}, {"B.TXT"}}, {{"SUB", {{"C.TXT"}}}}}));
  ASSERT_TRUE(support::AttachTestComment(2, "note"));
  const int used = SlotCount;
  // Both slots now refer to the same records, so those blocks are freed only when slot 4000 is
  // emptied too. A clear that stopped at SlotCount would leave them alive.
  SlotTable[kClassicSlots] = SlotTable[2];  // a copy far past the count: its extra copied too
  std::swap(SortIndex[1], SortIndex[kClassicSlots]);
  // Position 0 is moved as well, because the loop below expects the whole index, including the
  // entry no slot uses, to be restored.
  std::swap(SortIndex[0], SortIndex[kClassicSlots - 1]);
  SlotCount = 0;  // as a failed load leaves it: the counts say nothing of the slots
  CurrentSlot = 0;
  ClearCatalog();
  ASSERT_EQ(SlotTable.size(), static_cast<std::size_t>(kClassicSlots) + 1);
  ASSERT_EQ(SortIndex.size(), SlotTable.size());
  for (std::size_t s = 0; s < SlotTable.size(); ++s) {
    const CatalogSlot& slot = SlotTable[s];
    EXPECT_TRUE(!slot.file && !slot.dir && !slot.comment && !slot.extra) << "slot " << s << " (used " << used << ")";
    EXPECT_EQ(SortIndex[s], static_cast<std::int16_t>(s)) << "position " << s;
  }
  EXPECT_EQ(LiveBlockCount(), 0u);
  EXPECT_TRUE(CatalogIsSound());
}

TEST_F(CatalogStore, RestoreSlotOrderAndSortCodes) {
  ASSERT_TRUE(AddTestVolume({"WORK", 0, {{"A"}, {"B"}, {"C"}}, {}}));
  // One volume entry and three files make SlotCount 4. Swapping positions 1 and 4 gives an order
  // to undo, and 77 at position 5 marks the first place beyond the range that RestoreSlotOrder
  // rewrites.
  SortIndex[1] = 4;
  SortIndex[4] = 1;
  SortIndex[5] = 77;  // above SlotCount: not touched
  SortKind = SortOrder::kName;
  RestoreSlotOrder();
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(SortIndex[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(SortIndex[5], 77);
  EXPECT_EQ(SortKind, SortOrder::kUnsorted);

  // The enumerators have letters as their values, so each pair is checked in both directions
  // between the numeric code and the letter. Numbers outside 0 to 4 fall back to unsorted instead
  // of producing an undefined letter.
  const std::pair<int, char> codes[] = {{0, 'U'}, {1, 'N'}, {2, 'D'}, {3, 'S'}, {4, 'V'}};
  for (const auto& [code, letter] : codes) {
    SCOPED_TRACE(letter);
    EXPECT_EQ(static_cast<char>(SortOrderOfCode(code)), letter);
    EXPECT_EQ(SortCodeOf(static_cast<SortOrder>(letter)), code);
  }
  EXPECT_EQ(SortOrderOfCode(5), SortOrder::kUnsorted);
  EXPECT_EQ(SortOrderOfCode(-1), SortOrder::kUnsorted);
}

TEST_F(CatalogStore, MemoryEstimateIsCappedByFreeSlotsAndByTheLargestBlock) {
  struct Case {
    const char* what;
    std::size_t budget;
    int slotCount;
    int files, comments;
  };
  // Each estimate is the smaller of the free slots and the whole records that fit in the largest
  // block. With 275 bytes that is 275 / 27 = 10 files, or 275 / 43 = 6 comments; the two figures
  // are alternatives, not a total that fits together. At 3998 slots used, 4000 - 3998 = 2 limits
  // both.
  const Case cases[] = {
      {"empty catalogue, default budget", kDefaultHeapBudget, 0, 4000, 4000},
      {"budget-limited", 27 * 10 + 5, 0, 10, 6},
      {"slot-limited", kDefaultHeapBudget, 3998, 2, 2},
      {"full", kDefaultHeapBudget, 4000, 0, 0},
      {"no heap at all", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetHeapBudget(c.budget);
    SlotCount = c.slotCount;
    const MemoryEstimate room = EstimateMemory();
    EXPECT_EQ(room.files, c.files);
    EXPECT_EQ(room.comments, c.comments);
  }
  // The count was changed without adding records, so it is set back to match the empty table.
  SlotCount = 0;
}

TEST_F(CatalogStore, DefaultBudgetHoldsAFullCatalogueWithCommentsTwice) {
  // 80 volumes of one volume entry and 49 directories: 4000 slots, 3920 DirRecs, and a
  // comment on every entry.
  for (int v = 0; v < 80; ++v) {
    support::VolumeSpec volume{"V" + std::to_string(v), 0, {}, {}};
    // Each empty directory costs a 45-byte DirRec besides its 27-byte entry. With a 43-byte
    // comment on each slot the records come to 108000 + 176400 + 172000 = 456400 bytes.
    for (int d = 0; d < 49; ++d) volume.dirs.push_back({"D" + std::to_string(d), {}});
    ASSERT_TRUE(AddTestVolume(volume)) << "volume " << v;
  }
  ASSERT_EQ(SlotCount, kClassicSlots);
  for (int s = 1; s <= kClassicSlots; ++s) ASSERT_TRUE(support::AttachTestComment(s, std::string(40, 'c')));
  EXPECT_GE(LargestFreeBlock(), HeapBudget() - LargestFreeBlock());  // the same again still fits
  EXPECT_TRUE(failedRequests.empty());
  EXPECT_TRUE(CatalogIsSound());
}

TEST_F(CatalogStore, PackedDatesShowAsMonthDayAndTwoDigitYear) {
  struct Case {
    std::int32_t time;
    const char* text;
  };
  // The date is in the high 16 bits: seven bits of years since 1980, four of month and five of
  // day. For 2044 the year part is 64, which sets the top bit, so the value must be decoded
  // without letting the sign spread into the year. Only the last two digits are shown, so 2107
  // reads as 07, and an impossible month such as 15 is printed as it stands.
  const Case cases[] = {
      {support::PackDateTime(1988, 7, 4, 13, 45, 30), "07/04/88"},
      {support::PackDateTime(2000, 1, 1), "01/01/00"},
      {support::PackDateTime(2107, 12, 31, 23, 59, 58), "12/31/07"},
      {support::PackDateTime(1980, 1, 1), "01/01/80"},
      {support::PackDateTime(2044, 2, 29), "02/29/44"},  // top bit set: the int32 is negative
      {0, "00/00/80"},                                   // month 0 and day 0 stay as packed
      {support::PackDateTime(1999, 15, 31), "15/31/99"},
      {0x0000FFFF, "00/00/80"},  // the time of day is not shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatPackedDate(c.time), c.text);
  }
}

TEST_F(CatalogStore, FileDateReadsTheSlotsRecord) {
  ASSERT_TRUE(AddTestVolume({"WORK", 0, {{"A.TXT", 1, support::PackDateTime(2023, 11, 5)}}, {}}));
  EXPECT_EQ(FormatFileDate(2), "11/05/23");
  EXPECT_EQ(FormatFileDate(1), "00/00/80");  // volume entry: time 0
  // Slots without a record and numbers outside the table give eight spaces, the same width as a
  // date, so columns stay aligned. The bounds must be checked before the table is read, because -1
  // is not a valid index.
  EXPECT_EQ(FormatFileDate(3), "        ");  // no record
  EXPECT_EQ(FormatFileDate(-1), "        ");
  EXPECT_EQ(FormatFileDate(kClassicSlots + 1), "        ");
}

}  // namespace
}  // namespace vexa::catalog
