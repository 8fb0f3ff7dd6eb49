// Sorting on catalogues built through the store: the order of each key, the byte-wise text
// compare, the exact placement of equal keys by the Shell sort, re-sorts and slot order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "browse/sort.h"
#include "catalog/records.h"
#include "catalog/store.h"
#include "support/catalog_fixture.h"

namespace vexa {
namespace {

using browse::SortBy;
using catalog::SortOrder;
using support::DirSpec;
using support::FileSpec;
using support::PackDateTime;
using support::VolumeSpec;

// How an entry shows in the expected orders: [LABEL] for a volume entry, <PATH> for a
// directory entry, the name for a file (label blanks trimmed).
std::string Tag(int slot) {
  const catalog::CatalogSlot& entry = catalog::SlotTable[static_cast<std::size_t>(slot)];
  switch (catalog::KindOf(*entry.file)) {
    case catalog::EntryKind::kVolume: {
      std::string label = catalog::VolumeLabelOf(*entry.file);
      label.erase(label.find_last_not_of(' ') + 1);
      return "[" + label + "]";
    }
    case catalog::EntryKind::kDirectory:
      return "<" + entry.dir->path.str() + ">";
    case catalog::EntryKind::kFile:
      break;
  }
  return entry.file->name.str();
}

// The tags in SortIndex order.
std::vector<std::string> DisplayOrder() {
  std::vector<std::string> tags;
  for (int i = 1; i <= catalog::SlotCount; ++i) tags.push_back(Tag(catalog::SortIndex[static_cast<std::size_t>(i)]));
  return tags;
}

std::vector<std::int16_t> IndexSnapshot() {
  return std::vector<std::int16_t>(catalog::SortIndex.begin() + 1, catalog::SortIndex.begin() + 1 + catalog::SlotCount);
}

bool InSlotOrder() {
  for (int i = 1; i <= catalog::SlotCount; ++i) {
    if (catalog::SortIndex[static_cast<std::size_t>(i)] != i) return false;
  }
  return true;
}

void Build(const std::vector<VolumeSpec>& volumes) {
  support::ResetCatalogForTest();
  for (const VolumeSpec& volume : volumes) ASSERT_TRUE(support::AddTestVolume(volume)) << volume.label;
}

class SortText : public ::testing::Test {};

TEST_F(SortText, ComparesUnsignedBytesAndShorterPrefixFirst) {
  struct Case {
    std::string a, b;
    int sign;  // of CompareText(a, b)
  };
  const std::vector<Case> cases{
      {"AB.TXT", "AB1.TXT", -1},    // '.' 46 < '1' 49: no special dot
      {"A", "A.B", -1},             // a start sorts first
      {"A.B", "A", 1},
      {"", "A", -1},
      {"", "", 0},
      {"README.TXT", "README.TXT", 0},
      {"a", "Z", 1},                // no case folding
      {"\x82" "CHEC", "ZZZ", 1},    // bytes above 7Fh are greater, not negative
      {std::string("\x00VOL", 4), std::string("\x01", 1), -1},  // volume marker before directory marker
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.a + "\" vs \"" + c.b + "\"");
    const int result = browse::CompareText(c.a, c.b);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

class SortOrders : public support::CatalogTest {};

TEST_F(SortOrders, EachKeyGivesItsOrderAndKeepsTheCatalogueSound) {
  const std::int32_t t1990 = PackDateTime(1990, 5, 1, 12, 0, 0);
  const std::int32_t t2000 = PackDateTime(2000, 1, 1);
  const std::int32_t t2043 = PackDateTime(2043, 12, 31, 23, 59, 58);
  const std::int32_t t2044 = PackDateTime(2044, 1, 1);  // top bit set: negative as int32
  struct Case {
    const char* what;
    std::vector<VolumeSpec> volumes;
    SortOrder order;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"names byte-wise, volume entries first, then directories",
       {{"ZED", 10, {{"AB1.TXT"}, {"A.B"}, {"a.txt"}}, {{"SUB", {{"AB.TXT"}, {"A"}}}}},
        {"ALPHA", 20, {{"B"}}, {}}},
       SortOrder::kName,
       {"[ALPHA]", "[ZED]", "<SUB>", "A", "A.B", "AB.TXT", "AB1.TXT", "B", "a.txt"}},
      {"Vol/Filename: volumes by label, then each volume's entry, directory and names",
       {{"ZED", 10, {{"README.TXT"}, {"ALPHA.DOC"}}, {{"DOCS", {{"INDEX"}}}}},
        {"ALPHA", 20, {{"README.TXT"}, {"ZZZ"}}, {{"BIN", {{"A.EXE"}}}}},
        {"MID", 5, {}, {}}},
       SortOrder::kVolumeName,
       {"[ALPHA]", "<BIN>", "A.EXE", "README.TXT", "ZZZ", "[MID]", "[ZED]", "<DOCS>", "ALPHA.DOC", "INDEX",
        "README.TXT"}},
      {"sizes signed: negative first, zero before positive, free kilobytes placed as sizes",
       {{"V", 700, {{"BIG", 2147483647}, {"NEG", -5}, {"ZERO", 0}, {"ONE", 1}, {"HUGE", 1000000}}, {}}},
       SortOrder::kSize,
       {"NEG", "ZERO", "ONE", "[V]", "HUGE", "BIG"}},
      {"dates unsigned: a stamp with the top bit set comes last",
       {{"V", 1, {{"Y2044", 0, t2044}, {"Y2000", 0, t2000}, {"Y2043", 0, t2043}, {"Y1990", 0, t1990}}, {}}},
       SortOrder::kDate,
       {"[V]", "Y1990", "Y2000", "Y2043", "Y2044"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.volumes);
    const char letter = static_cast<char>(c.order);
    SortBy(c.order);
    EXPECT_EQ(static_cast<char>(catalog::SortKind), letter);
    EXPECT_EQ(DisplayOrder(), c.expected) << support::DumpCatalog();
    EXPECT_TRUE(support::CatalogIsSound());
  }
}

// Slots: 1 the volume entry (free 1 KB), then files of sizes 2, 0 and 1. The pass at gap 2
// carries slot 4 over slot 1 (both size 1); the pass at gap 1 leaves them so. An insertion or
// stable sort would give 3, 1, 4, 2.
TEST_F(SortOrders, EqualKeysEndWhereTheHalvingGapsPutThem) {
  Build({{"V", 1, {{"TWO", 2}, {"NONE", 0}, {"ONE", 1}}, {}}});
  EXPECT_EQ(SortBy(SortOrder::kSize), 2);
  EXPECT_EQ(IndexSnapshot(), (std::vector<std::int16_t>{3, 4, 1, 2}));
}

// Many equal keys: directory markers, same names on several volumes, equal sizes and dates.
std::vector<VolumeSpec> TiedCatalogue() {
  const std::int32_t day = PackDateTime(1995, 6, 1);
  std::vector<VolumeSpec> volumes;
  for (const char* label : {"DISK3", "DISK1", "DISK2", "DISK1"}) {
    volumes.push_back({label,
                       0,
                       {{"README.TXT", 100, day}, {"SETUP.EXE", 0, day}, {"A.B", 100, 0}},
                       {{"BIN", {{"README.TXT", 7, day}, {"X", 0, 0}}}, {"DOC", {}}, {"SRC", {{"MAIN.C", 100, day}}}}});
  }
  return volumes;
}

TEST_F(SortOrders, SortingAgainByTheSameKeyExchangesNothing) {
  for (SortOrder order : {SortOrder::kName, SortOrder::kSize, SortOrder::kDate, SortOrder::kVolumeName}) {
    SCOPED_TRACE(std::string("order ") + static_cast<char>(order));
    Build(TiedCatalogue());
    EXPECT_GT(SortBy(order), 0);
    const std::vector<std::int16_t> once = IndexSnapshot();
    EXPECT_EQ(SortBy(order), 0);
    EXPECT_EQ(IndexSnapshot(), once);
    EXPECT_TRUE(support::CatalogIsSound());
  }
}

// SortBy builds each entry's key once; the exchanges must still be exactly those the order's
// predicate makes, from any starting order (a previous sort's included), ties and all.
TEST_F(SortOrders, KeysBuiltOnceMakeExactlyThePredicatesExchanges) {
  constexpr SortOrder kOrders[] = {SortOrder::kName, SortOrder::kSize, SortOrder::kDate, SortOrder::kVolumeName};
  for (SortOrder before : {SortOrder::kUnsorted, SortOrder::kName, SortOrder::kSize, SortOrder::kVolumeName}) {
    for (SortOrder order : kOrders) {
      SCOPED_TRACE(std::string("from ") + static_cast<char>(before) + " to " + static_cast<char>(order));
      Build(TiedCatalogue());
      SortBy(before);
      const std::vector<std::int16_t> start = IndexSnapshot();
      const long long byPredicate = browse::ShellSort(browse::PredicateOf(order));
      const std::vector<std::int16_t> expected = IndexSnapshot();
      std::copy(start.begin(), start.end(), catalog::SortIndex.begin() + 1);
      EXPECT_EQ(SortBy(order), byPredicate);
      EXPECT_EQ(IndexSnapshot(), expected);
    }
  }
}

TEST_F(SortOrders, UnsortedGivesBackSlotOrderAfterAnySort) {
  for (SortOrder order : {SortOrder::kName, SortOrder::kSize, SortOrder::kDate, SortOrder::kVolumeName}) {
    SCOPED_TRACE(std::string("after ") + static_cast<char>(order));
    Build(TiedCatalogue());
    SortBy(order);
    ASSERT_FALSE(InSlotOrder());
    EXPECT_EQ(SortBy(SortOrder::kUnsorted), 0);
    EXPECT_TRUE(InSlotOrder());
    EXPECT_EQ(catalog::SortKind, SortOrder::kUnsorted);
    EXPECT_TRUE(support::CatalogIsSound());
  }
}

TEST_F(SortOrders, EmptyAndSingleSlotCataloguesTakeTheLetterAndMoveNothing) {
  for (const bool oneVolume : {false, true}) {
    for (SortOrder order : {SortOrder::kName, SortOrder::kSize, SortOrder::kDate, SortOrder::kVolumeName}) {
      SCOPED_TRACE(std::string(oneVolume ? "one slot, " : "empty, ") + static_cast<char>(order));
      support::ResetCatalogForTest();
      if (oneVolume) {
        ASSERT_TRUE(support::AddTestVolume({"ONLY", 3, {}, {}}));
      }
      EXPECT_EQ(SortBy(order), 0);
      EXPECT_EQ(catalog::SortKind, order);
      EXPECT_EQ(catalog::SortIndex[1], 1);
      EXPECT_EQ(catalog::SortIndex[2], 2);  // beyond SlotCount: untouched
      EXPECT_TRUE(support::CatalogIsSound());
    }
  }
}

class SortVolumeKey : public support::CatalogTest {};

// The key joins the volume entry's 12-character name and the entry's own name; a volume number
// that names no volume (a damaged record) gives only the entry's name and reads nothing else.
TEST_F(SortVolumeKey, JoinsTheVolumeEntryNameAndToleratesDamagedVolumeNumbers) {
  Build({{"FIRST", 1, {{"ONE.TXT"}}, {}}, {"SECOND", 2, {{"TWO.TXT"}}, {}}});
  const std::string second = std::string("\0SECOND     ", 12);
  struct Case {
    int slot;
    int volume;  // written into the slot's record; 0 keeps it
    std::string key;
  };
  const std::vector<Case> cases{
      {4, 0, second + "TWO.TXT"},
      {3, 0, second + second},  // a volume entry: its own name twice
      {2, 0, std::string("\0FIRST      ", 12) + "ONE.TXT"},
      {4, 3, "TWO.TXT"},        // above VolumeCount
      {4, -7, "TWO.TXT"},
      {4, 30000, "TWO.TXT"},    // beyond the volume table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot) + " volume " + std::to_string(c.volume));
    catalog::FileRec& rec = *catalog::SlotTable[static_cast<std::size_t>(c.slot)].file;
    const int kept = rec.volume;
    if (c.volume != 0) rec.volume = c.volume;
    EXPECT_EQ(browse::BuildVolumeNameKey(c.slot).view(), c.key);
    rec.volume = kept;
  }
  EXPECT_TRUE(support::CatalogIsSound());
}

}  // namespace
}  // namespace vexa
