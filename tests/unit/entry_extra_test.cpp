// Entry extras in the store: made with their entries, carried by every slot move, dropped with
// their slots, kept out of the record heap and the memory estimate, and the sizes they show.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalog/entry_extra.h"
#include "catalog/record_heap.h"
#include "catalog/store.h"
#include "scan/delete_volume.h"
#include "support/catalog_fixture.h"

namespace vexa::catalog {
namespace {

CatalogSlot& Slot(int s) { return SlotTable[static_cast<std::size_t>(s)]; }

EntryExtra Named(std::string hostName, std::int64_t size = 0) {
  EntryExtra extra;
  extra.hostName = std::move(hostName);
  extra.size = size;
  return extra;
}

// The name an entry is tagged with: a file's name, "<DIR>" and its path, or "<VOL>" and label.
std::string TagOf(int s) {
  const CatalogSlot& slot = Slot(s);
  switch (KindOf(*slot.file)) {
    case EntryKind::kVolume: return "<VOL>" + VolumeLabelOf(*slot.file);
    case EntryKind::kDirectory: return "<DIR>" + slot.dir->path.str();
    case EntryKind::kFile: break;
  }
  return slot.file->name.str();
}

// Gives every used slot an extra whose host name is the entry's tag, so that after any move
// each slot can be checked to hold its own entry's extra.
void TagEverySlot() {
  for (int s = 1; s <= SlotCount; ++s) Slot(s).extra = ExtraRef(Named("host " + TagOf(s)));
}

// Every used slot holds the extra of the entry it holds now.
::testing::AssertionResult ExtrasFollowEntries() {
  for (int s = 1; s <= SlotCount; ++s) {
    const CatalogSlot& slot = Slot(s);
    if (!slot.extra) return ::testing::AssertionFailure() << "slot " << s << " lost its extra";
    if (slot.extra->hostName() != "host " + TagOf(s)) {
      return ::testing::AssertionFailure() << "slot " << s << " (" << TagOf(s) << ") holds the extra of "
                                           << slot.extra->hostName();
    }
  }
  return ::testing::AssertionSuccess();
}

void BuildThreeVolumes() {
  ASSERT_TRUE(support::AddTestVolume({"ONE", 1, {{"A.TXT"}, {"B.TXT"}}, {{"D1", {{"C.TXT"}}}}}));
  ASSERT_TRUE(support::AddTestVolume({"TWO", 2, {{"E.TXT"}}, {{"D2", {{"F.TXT"}, {"G.TXT"}}}}}));
  ASSERT_TRUE(support::AddTestVolume({"THREE", 3, {{"H.TXT"}}, {}}));
}

using EntryExtras = support::CatalogTest;

TEST_F(EntryExtras, TheEntryMakersAttachTheFoundExtra) {
  EntryExtra volume;
  volume.fsUuid = "0123-4567";
  volume.mountPath = "/media/user/STICK";
  volume.fsLabel = "Stick";
  ++CurrentVolume;
  ++CurrentSlot;
  ASSERT_TRUE(AddVolumeEntry("STICK", 10, volume));
  ChainTail = 0;
  ++CurrentSlot;
  ASSERT_TRUE(AddFileEntry(ChainTail, nullptr, FoundEntry("LETTER~1.DOC", 0, 5, Named("Letter to Grandma.docx", 5))));
  EntryExtra folder = Named("My Letters");
  folder.hostPath = "My Letters";
  folder.shortName = "MYLETT~1";
  DirRef dir;
  ++CurrentSlot;
  ASSERT_EQ(AddDirectoryEntry("MYLETT~1", dir, FoundEntry("", 0, 0, folder)), DirectoryEntryResult::kMade);
  ++CurrentSlot;
  ASSERT_TRUE(AddFileEntry(ChainTail, dir, FoundEntry("PLAIN.TXT")));
  CloseVolume();

  ASSERT_TRUE(Slot(1).extra);
  EXPECT_EQ(*Slot(1).extra, volume);
  ASSERT_TRUE(Slot(2).extra);
  EXPECT_EQ(Slot(2).extra->hostName(), "Letter to Grandma.docx");
  ASSERT_TRUE(Slot(3).extra);
  EXPECT_EQ(*Slot(3).extra, folder);
  EXPECT_FALSE(Slot(4).extra) << "an entry found without an extra has none";
  EXPECT_EQ(ExtraOf(2), Slot(2).extra.get());
  EXPECT_EQ(ExtraOf(5), nullptr) << "no extra beyond the used slots";
  EXPECT_TRUE(support::CatalogIsSound());
}

TEST_F(EntryExtras, SlotMovesCarryThemAndEmptiedSlotsHoldNone) {
  struct Case {
    const char* what;
    int removed;
  };
  for (const Case& c : {Case{"the first volume", 1}, Case{"a middle volume", 2}, Case{"the last volume", 3}}) {
    SCOPED_TRACE(c.what);
    support::ResetCatalogForTest();
    BuildThreeVolumes();
    TagEverySlot();
    scan::RemoveVolume(c.removed);
    EXPECT_TRUE(ExtrasFollowEntries());
    EXPECT_TRUE(support::CatalogIsSound()) << "no extra left in a slot above SlotCount";
  }
}

TEST_F(EntryExtras, ClearingAndLoadedRecordsDropThem) {
  BuildThreeVolumes();
  TagEverySlot();
  const int used = SlotCount;
  ClearCatalog();
  for (int s = 0; s <= used; ++s) EXPECT_FALSE(Slot(s).extra) << "slot " << s;

  BuildThreeVolumes();
  TagEverySlot();
  const FileRec stored = *Slot(2).file;
  ASSERT_TRUE(InstallLoadedRecord(2, stored));
  EXPECT_FALSE(Slot(2).extra) << "a record from the files knows nothing beyond itself";
}

TEST_F(EntryExtras, TheyLiveOutsideTheRecordHeap) {
  BuildThreeVolumes();
  const std::size_t blocks = LiveBlockCount();
  const std::size_t largest = LargestFreeBlock();
  const MemoryEstimate estimate = EstimateMemory();
  TagEverySlot();
  Slot(2).extra = ExtraRef(Named(std::string(5000, 'x')));
  EXPECT_EQ(LiveBlockCount(), blocks);
  EXPECT_EQ(LargestFreeBlock(), largest);
  EXPECT_EQ(EstimateMemory().files, estimate.files);
  EXPECT_EQ(EstimateMemory().comments, estimate.comments);
}

TEST_F(EntryExtras, CopyingASlotCopiesItsExtraAndMovingMovesIt) {
  CatalogSlot original;
  original.extra = ExtraRef(Named("a"));
  CatalogSlot copy = original;
  ASSERT_TRUE(copy.extra);
  EXPECT_NE(copy.extra->place(), original.extra->place()) << "each slot owns its own";
  EXPECT_EQ(copy.extra.get(), original.extra.get()) << "holding the same extra";
  copy.extra = ExtraRef(Named("b"));
  EXPECT_EQ(original.extra->hostName(), "a");
  CatalogSlot moved = std::move(copy);
  EXPECT_EQ(moved.extra->hostName(), "b");
  moved = CatalogSlot{};
  EXPECT_FALSE(moved.extra);
}

// The extras share one pool: an extra keeps its place (and its value) while thousands of others
// are made, copied over each other, given back and made again in the places given back.
TEST_F(EntryExtras, EachKeepsItsValueAndPlaceWhileThePoolChurns) {
  ExtraRef first(Named("first"));
  const std::uint32_t place = first->place();
  std::vector<ExtraRef> many;
  for (int i = 0; i < 3000; ++i) many.emplace_back(Named("name " + std::to_string(i)));
  for (int i = 0; i < 3000; i += 2) many[static_cast<std::size_t>(i)] = nullptr;  // half given back
  for (int i = 1; i < 3000; i += 2) many[static_cast<std::size_t>(i - 1)] = many[static_cast<std::size_t>(i)];
  ExtraRef assigned(Named("long enough to live outside the string itself"));
  assigned = many[1];  // a copy over an extra it already has
  many[1] = ExtraRef(Named("changed"));
  for (int i = 0; i < 1000; ++i) many.emplace_back(Named("again " + std::to_string(i)));
  many[2] = std::move(many[3]);

  EXPECT_EQ(first->place(), place);
  EXPECT_EQ(first->hostName(), "first");
  EXPECT_EQ(assigned->hostName(), "name 1");
  EXPECT_EQ(many[0]->hostName(), "name 1");
  EXPECT_EQ(many[1]->hostName(), "changed");
  EXPECT_EQ(many[2]->hostName(), "name 3");
  EXPECT_FALSE(many[3]);
  EXPECT_EQ(many[2999]->hostName(), "name 2999");
  EXPECT_EQ(many[3999]->hostName(), "again 999");
  std::set<std::uint32_t> places;
  for (const ExtraRef& ref : many) {
    if (ref) {
      EXPECT_TRUE(places.insert(ref->place()).second) << "two refs share one extra";
    }
  }
}

// Every field of every kind of extra comes back as it was put in, the empty texts and a text
// longer than a companion record holds among them, and a copy holds the same.
TEST_F(EntryExtras, TheyKeepEveryFieldAsGiven) {
  EntryExtra volume;
  volume.fsUuid = "6f1c2b7e-0d5a";
  volume.mountPath = "/media/user/Stick";
  volume.fsLabel = std::string("\xff\x01label", 7);
  EntryExtra folder = Named("Letters to the family");
  folder.hostPath = "Documents/Letters to the family";
  folder.shortName = "LETTER~1";
  folder.mtimeSeconds = -1;
  folder.mtimeNanoseconds = 999'999'999;
  EntryExtra extreme = Named(std::string(70'000, 'n'), std::numeric_limits<std::int64_t>::max());
  extreme.mtimeSeconds = std::numeric_limits<std::int64_t>::min();
  extreme.mtimeNanoseconds = -5;  // not storable in a companion, but held as given
  extreme.fsLabel = std::string(300, 'l');
  for (const EntryExtra& extra : {volume, folder, extreme, EntryExtra{}, Named("a")}) {
    const ExtraRef ref(extra);
    const ExtraRef copy = ref;
    EXPECT_EQ(ref->Value(), extra);
    EXPECT_EQ(copy->Value(), extra);
    EXPECT_EQ(ref.get(), copy.get());
    EXPECT_EQ(ref->shortName(), extra.shortName);
    EXPECT_EQ(ref->mtimeNanoseconds(), extra.mtimeNanoseconds);
  }
  EXPECT_NE(ExtraRef(folder).get(), ExtraRef(Named("Letters to the family")).get()) << "values differ";
}

// A file's extra made straight in the pool, as the walk makes it, is the extra made from the
// value: the same numbers and the same segment bytes (which a save copies), whatever the name's
// length (one- and two-byte lengths, one past the companion's limit) or its bytes.
TEST_F(EntryExtras, AFileExtraMadeInThePoolIsTheOneMadeFromItsValue) {
  struct Case {
    std::string hostName;
    std::int64_t size;
    std::int64_t mtimeSeconds;
    std::int32_t mtimeNanoseconds;
  };
  const std::vector<Case> cases{
      {"", 0, 0, 0},
      {"Quarterly report 17.pdf", 50'322, 1'767'225'600, 123'456'789},
      {std::string(127, 'x'), std::numeric_limits<std::int64_t>::max(), -1, 999'999'999},
      {std::string(128, 'y'), 1, std::numeric_limits<std::int64_t>::min(), 0},
      {std::string("caf\xc3\xa9 \x01\xff", 8), 2'147'483'648, 42, 1},
      {std::string(70'000, 'n'), 5, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostName.substr(0, 30) + " (" + std::to_string(c.hostName.size()) + " bytes)");
    EntryExtra value = Named(c.hostName, c.size);
    value.mtimeSeconds = c.mtimeSeconds;
    value.mtimeNanoseconds = c.mtimeNanoseconds;
    const ExtraRef fromValue(value);
    const ExtraRef made = FileExtra(c.hostName, c.size, c.mtimeSeconds, c.mtimeNanoseconds);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Value(), value);
    EXPECT_TRUE(made.get() == fromValue.get()) << "the numbers and the segment bytes are the same";
    EXPECT_EQ(detail::SegmentSize(made->Segment()), detail::SegmentSize(fromValue->Segment()));
  }
}

// Extras given back leave dead bytes in the arena: the arena is compacted once they pass the
// floor and outnumber the live bytes, so replacing extras over and over never grows it without
// bound, and emptied when no extra is left; the extras kept keep their values through it.
TEST_F(EntryExtras, TheArenaIsCompactedAsTextsDie) {
  detail::ExtraPool& pool = detail::Extras();
  const std::size_t othersLive = pool.LiveCount();  // extras other tests of this process keep
  std::vector<ExtraRef> kept;
  std::vector<std::string> names;  // what each of `kept` must hold
  for (int i = 0; i < 200; ++i) {
    names.push_back("kept entry number " + std::to_string(i));
    kept.emplace_back(Named(names.back()));
  }
  ExtraRef churned(Named("churned"));
  std::size_t largest = 0;
  std::size_t largestLive = 0;
  for (int round = 0; round < 20'000; ++round) {
    churned = ExtraRef(Named("a replacement host name of some length " + std::to_string(round)));
    const auto to = static_cast<std::size_t>(round % 200), from = static_cast<std::size_t>((round + 7) % 200);
    kept[to] = kept[from];  // copies too
    names[to] = names[from];
    largest = std::max(largest, pool.ArenaBytes());
    largestLive = std::max(largestLive, pool.ArenaBytes() - pool.DeadBytes());
  }
  EXPECT_LE(largest, 2 * largestLive + detail::ExtraPool::kCompactionFloor + 200) << "dead bytes were not reclaimed";
  EXPECT_LE(pool.DeadBytes(), std::max(pool.ArenaBytes() - pool.DeadBytes(), detail::ExtraPool::kCompactionFloor) + 200);
  EXPECT_EQ(churned->hostName(), "a replacement host name of some length 19999");
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i]->hostName(), names[i]) << i;
  kept.clear();
  churned = nullptr;
  EXPECT_EQ(pool.LiveCount(), othersLive);
  if (othersLive == 0) {  // as when this test runs alone (ctest runs each in its own process)
    EXPECT_EQ(pool.ArenaBytes(), 0u) << "no extra left: the arena starts again";
    EXPECT_EQ(pool.DeadBytes(), 0u);
  }
}

// Giving back a load's worth of extras at once: when they are every extra the pool holds it is
// emptied in one go; when another is still held, that one keeps its texts and place, the rest go.
TEST_F(EntryExtras, ReleasedTogetherTheyLeaveThePoolEmptyOrTheOthersIntact) {
  detail::ExtraPool& pool = detail::Extras();
  const std::size_t othersLive = pool.LiveCount();  // extras other tests of this process keep
  const auto batch = [](int count) {
    std::vector<ExtraRef> refs;
    for (int i = 0; i < count; ++i) {
      refs.push_back(i % 4 == 1 ? ExtraRef(nullptr) : ExtraRef(Named("batch " + std::to_string(i))));
    }
    return refs;
  };
  std::vector<ExtraRef> all = batch(50);
  ReleaseExtras(all);
  EXPECT_TRUE(all.empty());
  EXPECT_EQ(pool.LiveCount(), othersLive);
  if (othersLive == 0) {
    EXPECT_EQ(pool.ArenaBytes(), 0u) << "every extra given back: the arena starts again";
  }

  ExtraRef before(Named("made before the batch", 7));
  std::vector<ExtraRef> some = batch(50);
  ExtraRef after(Named("made after the batch", 9));
  const std::uint32_t beforePlace = before->place();
  ReleaseExtras(some);
  EXPECT_TRUE(some.empty());
  EXPECT_EQ(pool.LiveCount(), othersLive + 2);
  EXPECT_EQ(before->hostName(), "made before the batch");
  EXPECT_EQ(before->size(), 7);
  EXPECT_EQ(before->place(), beforePlace);
  EXPECT_EQ(after->hostName(), "made after the batch");
  // The places given back are taken again without touching the two held.
  std::vector<ExtraRef> again = batch(60);
  EXPECT_EQ(before->hostName(), "made before the batch");
  EXPECT_EQ(after->hostName(), "made after the batch");
  EXPECT_EQ(again[58]->hostName(), "batch 58");
}

// The same through the store: volumes catalogued, tagged anew and removed over and over (the
// slots below moving up each time) leave the arena within twice what the catalogue holds.
TEST_F(EntryExtras, CataloguingAndRemovingVolumesKeepsTheArenaBounded) {
  const detail::ExtraPool& pool = detail::Extras();
  const std::size_t othersLive = pool.LiveCount();  // extras other tests of this process keep
  BuildThreeVolumes();
  TagEverySlot();
  std::size_t largest = 0;
  std::size_t largestLive = 0;
  for (int round = 0; round < 400; ++round) {
    const std::string label = "V" + std::to_string(round);
    ASSERT_TRUE(support::AddTestVolume({label, round, {{"X.TXT"}, {"Y.TXT"}}, {{"D4", {{"Z.TXT"}}}}}));
    TagEverySlot();  // every slot a new extra: the old ones' bytes die
    scan::RemoveVolume(1);
    ASSERT_TRUE(ExtrasFollowEntries()) << "round " << round;
    largest = std::max(largest, pool.ArenaBytes());
    largestLive = std::max(largestLive, pool.ArenaBytes() - pool.DeadBytes());
  }
  EXPECT_EQ(pool.LiveCount(), othersLive + static_cast<std::size_t>(SlotCount));
  EXPECT_LE(largest, 2 * largestLive + detail::ExtraPool::kCompactionFloor + 256) << "dead bytes were not reclaimed";
  EXPECT_TRUE(support::CatalogIsSound());
}

TEST_F(EntryExtras, HostNamesInMemoryAreThoseOfUsedSlots) {
  EXPECT_FALSE(CatalogHasHostNames());
  BuildThreeVolumes();
  EXPECT_FALSE(CatalogHasHostNames()) << "no extras at all";
  EntryExtra volumeOnly;
  volumeOnly.fsUuid = "0123-4567";
  Slot(1).extra = ExtraRef(volumeOnly);
  EXPECT_FALSE(CatalogHasHostNames()) << "a volume's identity is no host name";
  Slot(2).extra = ExtraRef(Named("a.txt"));
  EXPECT_TRUE(CatalogHasHostNames());
  scan::RemoveVolume(1);
  EXPECT_FALSE(CatalogHasHostNames()) << "gone with its volume";
}

TEST(ShownSizes, TheTrueSizeStandsOnlyWhereTheRecordIsClamped) {
  constexpr std::int64_t kFiveGiB = 5LL << 30;
  const EntryExtra large = Named("video.mkv", kFiveGiB);
  const EntryExtra exact = Named("edge.bin", kLargestRecordedSize);
  const EntryExtra small = Named("small.txt", 10);
  struct Case {
    std::int32_t recorded;
    const EntryExtra* extra;
    std::int64_t shown;
    ExtraView Stored(std::vector<ExtraRef>& refs) const {
      if (extra == nullptr) return nullptr;
      refs.emplace_back(*extra);
      return refs.back().get();
    }
  };
  const Case cases[] = {
      {100, nullptr, 100},
      {static_cast<std::int32_t>(kLargestRecordedSize), nullptr, kLargestRecordedSize},
      {static_cast<std::int32_t>(kLargestRecordedSize), &large, kFiveGiB},
      {static_cast<std::int32_t>(kLargestRecordedSize), &exact, kLargestRecordedSize},
      {static_cast<std::int32_t>(kLargestRecordedSize), &small, kLargestRecordedSize},
      {100, &large, 100},  // an unclamped record is never overruled
  };
  std::vector<ExtraRef> refs;
  refs.reserve(std::size(cases));
  for (const Case& c : cases) {
    EXPECT_EQ(ShownSize(c.recorded, c.Stored(refs)), c.shown)
        << c.recorded << " with " << (c.extra ? c.extra->hostName : "none");
  }
}

}  // namespace
}  // namespace vexa::catalog
