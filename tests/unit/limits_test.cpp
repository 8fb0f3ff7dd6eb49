// The two profiles' limits: how VEXA_LIMITS and --large choose one, the tables sized by it, the
// sort-state record's size, and the refusal of a catalogue with more entries than it allows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/formats.h"
#include "catalog/limits.h"
#include "catalog/load.h"
#include "catalog/store.h"
#include "support/catalog_fixture.h"
#include "support/limits_scope.h"

namespace vexa {
namespace {

using namespace catalog;

class Limits : public ::testing::Test {
 protected:
  void SetUp() override { support::ResetCatalogForTest(); }
  void TearDown() override { support::ResetCatalogForTest(); }
};

// A catalogue of `volumes` volumes of `each` slots (the volume entry, then root files), built in
// the profile in force and encoded; the store is left holding it.
struct Encoded {
  Bytes index;
  Bytes data;
};
Encoded BuildCatalogue(int volumes, int each) {
  for (int v = 1; v <= volumes; ++v) {
    support::VolumeSpec volume{"V" + std::to_string(v), v, {}, {}};
    for (int i = 1; i < each; ++i) volume.rootFiles.push_back({"F" + std::to_string(i) + ".TXT", i, 0});
    EXPECT_TRUE(support::AddTestVolume(volume));
  }
  const CatalogImage image = TakeCatalogImage();
  return {EncodeIndexFile(image), EncodeDataFile(image)};
}

TEST_F(Limits, TheEnvironmentAndTheOptionChooseTheProfile) {
  struct Case {
    const char* value;
    bool largeOption;
    bool accepted;
    LimitsProfile profile;
  };
  const std::vector<Case> cases{
      {nullptr, false, true, LimitsProfile::kClassic},  {"", false, true, LimitsProfile::kClassic},
      {"classic", false, true, LimitsProfile::kClassic}, {"large", false, true, LimitsProfile::kLarge},
      {nullptr, true, true, LimitsProfile::kLarge},      {"classic", true, true, LimitsProfile::kLarge},
      {"LARGE", false, false, LimitsProfile::kClassic},  {"big", false, false, LimitsProfile::kClassic},
      {"large ", false, false, LimitsProfile::kClassic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value == nullptr ? "(unset)" : c.value) + (c.largeOption ? " --large" : ""));
    std::string refusal;
    const std::optional<LimitsProfile> chosen = ChosenLimitsProfile(c.value, c.largeOption, refusal);
    ASSERT_EQ(chosen.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(*chosen, c.profile);
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_EQ(refusal, "VEXA_LIMITS=" + std::string(c.value) + ": not a profile (classic or large)");
    }
  }
}

TEST_F(Limits, EachProfileSizesTheTablesAndTheHeap) {
  EXPECT_EQ(SlotTable.size(), 4001u);
  EXPECT_EQ(EstimateMemory().files, 4000);
  {
    support::LimitsScope large(LimitsProfile::kLarge);
    EXPECT_EQ(SlotTable.size(), 32001u);
    EXPECT_EQ(SortIndex.size(), 32001u);
    EXPECT_EQ(SortIndex[32000], 32000);
    EXPECT_EQ(HeapBudget(), 2u * 32000 * (27 + 45 + 43));
    EXPECT_EQ(EstimateMemory().files, 32000);
    EXPECT_EQ(EstimateMemory().comments, 32000);
    EXPECT_EQ(MaxDataBytes(), 55u * (16000 + 64000));
  }
  EXPECT_EQ(SlotTable.size(), 4001u);
  EXPECT_EQ(SortIndex.size(), 4001u);
  EXPECT_EQ(HeapBudget(), 2u * 4000 * (27 + 45 + 43));
  EXPECT_EQ(MaxDataBytes(), 55u * (2000 + 8000));
}

TEST_F(Limits, TheLargeProfileFillsSlotsPastFourThousandUpToItsLimit) {
  support::LimitsScope large(LimitsProfile::kLarge);
  BuildCatalogue(1, kLargeSlots);
  EXPECT_EQ(SlotCount, kLargeSlots);
  EXPECT_TRUE(support::CatalogIsSound());
  EXPECT_EQ(SlotTable[kLargeSlots].file->slot, kLargeSlots) << "the 16-bit slot field holds 32000";
  EXPECT_EQ(EstimateMemory().files, 0);
  CurrentSlot = SlotCount + 1;
  EXPECT_FALSE(AddFileEntry(0, nullptr, FoundEntry("ONE.MOR")));
}

// 2 + 2 x 4000 bytes for a catalogue within the classic limit in either profile, so that its
// files are the same; 2 + 2 x 32000 for a larger one.
TEST_F(Limits, SortStateRecordSize) {
  struct Case {
    LimitsProfile profile;
    int slotCount;
    std::size_t bytes;
  };
  const std::vector<Case> cases{
      {LimitsProfile::kClassic, 0, 8002},    {LimitsProfile::kClassic, 4000, 8002},
      {LimitsProfile::kLarge, 0, 8002},      {LimitsProfile::kLarge, 4000, 8002},
      {LimitsProfile::kLarge, 4001, 64002},  {LimitsProfile::kLarge, 32000, 64002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.slotCount));
    support::LimitsScope scope(c.profile);
    EXPECT_EQ(SortStateBytes(c.slotCount), c.bytes);
    EXPECT_EQ(EncodeSortState(SortOrder::kName, SortIndex, c.slotCount).size(), c.bytes);
  }
}

TEST_F(Limits, ALargeSortStateRoundTripsWhole) {
  support::LimitsScope large(LimitsProfile::kLarge);
  BuildCatalogue(2, 3000);
  std::vector<std::int16_t> reversed(SortIndex.size(), 0);
  for (int i = 1; i <= SlotCount; ++i) reversed[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(SlotCount + 1 - i);
  const Bytes record = EncodeSortState(SortOrder::kSize, reversed, SlotCount);
  ASSERT_EQ(record.size(), 64002u);
  EXPECT_EQ(record[2 * 6000], 1);  // position 6000 holds slot 1
  std::vector<std::int16_t> read(SortIndex.size(), 0);
  SortOrder kind = SortOrder::kUnsorted;
  ASSERT_EQ(DecodeSortState(record, SlotCount, read, kind), SortStateOutcome::kUsed);
  EXPECT_EQ(read, reversed);
  EXPECT_EQ(kind, SortOrder::kSize);
  // A classic-sized record cannot hold the order of 6000 slots: a read error, nothing taken.
  const Bytes shortRecord(record.begin(), record.begin() + 8002);
  std::vector<std::int16_t> untouched(SortIndex.size(), 7);
  EXPECT_EQ(DecodeSortState(shortRecord, SlotCount, untouched, kind), SortStateOutcome::kTooShort);
  EXPECT_EQ(untouched[1], 7);
}

// A catalogue the large profile wrote with more than 4000 entries is sound, and the classic
// profile refuses it for its size alone, naming the count; a count no profile has is damage.
TEST_F(Limits, TheClassicProfileRefusesALargerCatalogueByItsCount) {
  Encoded large;
  {
    support::LimitsScope scope(LimitsProfile::kLarge);
    large = BuildCatalogue(3, 1500);
  }
  CatalogImage image;
  DecodeResult result = DecodeCatalog(large.index, large.data, image);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.tooManyEntries, 4500);
  EXPECT_EQ(image.SlotCount(), 0);
  EXPECT_EQ(TooManyEntriesText("CAT.DAT", result.tooManyEntries), "CAT.DAT holds 4500 entries:");
  {
    support::LimitsScope scope(LimitsProfile::kLarge);
    result = DecodeCatalog(large.index, large.data, image);
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_EQ(image.SlotCount(), 4500);
    Bytes damaged = large.index;
    damaged[1] = 0x01;  // 32001 slots: more than any profile has
    damaged[2] = 0x7D;
    result = DecodeCatalog(damaged, large.data, image);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.tooManyEntries, 0);
    EXPECT_EQ(result.reason, "slot count 32001 outside 0..32000");
  }
  // The count is judged before the data file's length: a cut data file is refused the same way.
  const Bytes cut(large.data.begin(), large.data.begin() + 55 * 100);
  EXPECT_EQ(DecodeCatalog(large.index, cut, image).tooManyEntries, 4500);
}

}  // namespace
}  // namespace vexa
