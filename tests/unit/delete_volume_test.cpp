// Deleting a volume: the first, a middle, the last and the only volume, each compared with the
// catalogue built without it, checked by the invariant checker and carried through the file
// formats and back; the confirmation box, its placement, its labels and the N answer.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "browse/sort.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/record_heap.h"
#include "catalog/store.h"
#include "platform/console.h"
#include "scan/delete_volume.h"
#include "support/catalog_fixture.h"
#include "support/screen_test.h"

namespace vexa::scan {
namespace {

using namespace vexa::catalog;

// A volume and the comments on its entries (offset from its volume entry, text).
struct TestVolume {
  support::VolumeSpec layout;
  std::vector<std::pair<int, std::string>> comments;
};

// The three volumes of the worked example: slots 1-4, 5-9 and 10-12.
std::vector<TestVolume> ThreeVolumes() {
  return {
      {{"ONE", 11, {{"A.TXT", 1, 0}}, {{"D1", {{"B.TXT", 2, 0}}}}}, {{0, "first volume"}, {3, "b file"}}},
      {{"TWO", 22, {{"C.TXT", 3, 0}}, {{"D2", {{"E.TXT", 4, 0}, {"F.TXT", 5, 0}}}}}, {{1, "c file"}}},
      {{"  THREE", 33, {}, {{"D3", {{"G.TXT", 6, 0}}}}}, {{1, "d3 itself"}, {2, "g file"}}},
  };
}

void Build(const std::vector<TestVolume>& volumes) {
  for (const TestVolume& v : volumes) {
    ASSERT_TRUE(support::AddTestVolume(v.layout));
    const int first = VolumeTable[static_cast<std::size_t>(VolumeCount)].firstSlot;
    for (const auto& [offset, text] : v.comments) ASSERT_TRUE(support::AttachTestComment(first + offset, text));
  }
}

// The catalogue as the two files hold it, read back into memory, must be the same catalogue.
::testing::AssertionResult SurvivesTheFiles() {
  const std::string before = support::DumpCatalog();
  const CatalogImage image = TakeCatalogImage();
  const Bytes index = EncodeIndexFile(image);
  const Bytes data = EncodeDataFile(image);
  CatalogImage decoded;
  const DecodeResult result = DecodeCatalog(index, data, decoded);
  if (!result.ok) return ::testing::AssertionFailure() << "refused: " << result.reason << "\n" << before;
  if (!InstallCatalogImage(decoded)) return ::testing::AssertionFailure() << "not installed";
  if (support::DumpCatalog() != before) {
    return ::testing::AssertionFailure() << "before:\n" << before << "after:\n" << support::DumpCatalog();
  }
  return support::CatalogIsSound();
}

class DeleteVolumeTest : public support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    support::ResetCatalogForTest();
  }
  void TearDown() override {
    support::ResetCatalogForTest();
    ScreenTest::TearDown();
  }
};

TEST_F(DeleteVolumeTest, WorkedExampleMovesTheLaterVolumeDown) {
  Build(ThreeVolumes());
  ASSERT_EQ(VolumeTable[3].firstSlot, 10);
  ASSERT_EQ(SlotTable[12].dir->lastSlot, 12);
  RemoveVolume(2);
  EXPECT_EQ(SlotCount, 7);
  EXPECT_EQ(CurrentSlot, 7);
  EXPECT_EQ(VolumeCount, 2);
  EXPECT_EQ(CurrentVolume, 2);
  EXPECT_EQ(VolumeTable[2].firstSlot, 5);
  EXPECT_EQ(VolumeTable[2].lastSlot, 7);
  for (int k = 5; k <= 7; ++k) EXPECT_EQ(SlotTable[static_cast<std::size_t>(k)].file->volume, 2);
  EXPECT_EQ(SlotTable[7].file->link, 6);  // was 11
  EXPECT_EQ(SlotTable[7].dir->lastSlot, 7);  // was 12
  EXPECT_EQ(SlotTable[7].comment->slot, 7);
  EXPECT_EQ(SlotTable[6].comment->text.str(), "d3 itself");
  for (int k = 8; k <= 12; ++k) EXPECT_EQ(SlotTable[static_cast<std::size_t>(k)].file, nullptr);
  EXPECT_TRUE(support::CatalogIsSound());
}

TEST_F(DeleteVolumeTest, DeletedVolumeLeavesTheCatalogueBuiltWithoutIt) {
  struct Case {
    const char* name;
    std::vector<TestVolume> volumes;
    int v;
    int line;
    int vAfter;
    int lineAfter;
  };
  const std::vector<TestVolume> three = ThreeVolumes();
  const Case cases[] = {
      {"first", three, 1, 1, 1, 1},
      {"middle", three, 2, 12, 2, 12},
      {"last", three, 3, 3, 2, 2},
      {"only", {three[1]}, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TestVolume> rest = c.volumes;
    rest.erase(rest.begin() + (c.v - 1));
    support::ResetCatalogForTest();
    Build(rest);
    const std::string expected = support::DumpCatalog();
    const std::size_t expectedBlocks = LiveBlockCount();

    support::ResetCatalogForTest();
    Build(c.volumes);
    browse::SortBy(SortOrder::kName);
    CatalogSaved = true;
    int v = c.v;
    int line = c.line;
    term.Type("y");
    DeleteVolume(v, line);
    EXPECT_EQ(v, c.vAfter);
    EXPECT_EQ(line, c.lineAfter);
    EXPECT_EQ(support::DumpCatalog(), expected);
    EXPECT_EQ(LiveBlockCount(), expectedBlocks);  // every record of the volume freed, once
    EXPECT_EQ(SortKind, SortOrder::kUnsorted);
    for (int p = 1; p <= SlotCount; ++p) EXPECT_EQ(SortIndex[static_cast<std::size_t>(p)], p);
    EXPECT_FALSE(CatalogSaved);
    EXPECT_TRUE(support::CatalogIsSound());
    EXPECT_TRUE(SurvivesTheFiles());
  }
}

TEST_F(DeleteVolumeTest, AnswerNChangesNothing) {
  Build(ThreeVolumes());
  browse::SortBy(SortOrder::kName);
  CatalogSaved = true;
  const std::string before = support::DumpCatalog();
  const auto sortIndex = SortIndex;
  int v = 2;
  int line = 4;
  term.Type("x{Down}{Esc}n");  // only Y and N count
  DeleteVolume(v, line);
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(support::DumpCatalog(), before);
  EXPECT_EQ(SortIndex, sortIndex);
  EXPECT_EQ(SortKind, SortOrder::kName);
  EXPECT_TRUE(CatalogSaved);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(line, 4);
  EXPECT_TRUE(TextAt(6, 16, "Volume \"TWO\" and all its files"));
  EXPECT_TRUE(TextAt(6, 17, "WILL BE DELETED.  Are you sure? (Y/N): N"));
  EXPECT_TRUE(TextAt(6, 18, "Nothing Done"));
}

TEST_F(DeleteVolumeTest, BoxPlacementAndLabels) {
  struct Case {
    int line;
    int top;  // the frame's first row
  };
  for (const Case& c : {Case{10, 15}, Case{11, 5}}) {
    SCOPED_TRACE(c.line);
    support::ResetCatalogForTest();
    crt::AttachTerminal(&term);
    Build(ThreeVolumes());
    int v = 3;
    int line = c.line;
    term.Type("Y");
    DeleteVolume(v, line);
    EXPECT_TRUE(TextAt(5, c.top, "\xD5[ DELETING VOLUME: ]\xCD"));
    EXPECT_TRUE(TextAt(50, c.top, "\xB8"));
    EXPECT_TRUE(TextAt(5, c.top + 5, "\xD4"));
    EXPECT_TRUE(TextAt(50, c.top + 5, "\xBE"));
    // Leading blanks of the label go in the question, not in the "DELETING " line.
    EXPECT_TRUE(TextAt(6, c.top + 1, "Volume \"THREE\" and all its files"));
    EXPECT_TRUE(TextAt(6, c.top + 2, "WILL BE DELETED.  Are you sure? (Y/N): Y"));
    EXPECT_TRUE(TextAt(6, c.top + 3, "DELETING   THREE    "));
  }
}

}  // namespace
}  // namespace vexa::scan
