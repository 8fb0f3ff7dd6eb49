// The record heap: the budget is real (exhaustion calls the failure routine once and yields
// nothing), freed records are reused, stray frees are refused, release returns to the mark.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "catalog/record_heap.h"
#include "support/catalog_fixture.h"

namespace vexa::catalog {
namespace {

std::vector<std::size_t> failedRequests;
void RecordFailure(std::size_t size) { failedRequests.push_back(size); }

class CatalogHeap : public support::CatalogTest {
 protected:
  void SetUp() override {
    support::CatalogTest::SetUp();
    failedRequests.clear();
    SetHeapFailureHandler(RecordFailure);
  }
};

TEST_F(CatalogHeap, ExhaustionCallsTheRoutineOnceAndYieldsNothing) {
  SetHeapBudget(100);
  ASSERT_NE(AllocateBlock(45), nullptr);
  ASSERT_NE(AllocateBlock(45), nullptr);
  EXPECT_EQ(LargestFreeBlock(), 10u);
  EXPECT_EQ(AllocateBlock(27), nullptr);
  EXPECT_EQ(failedRequests, std::vector<std::size_t>{27});
  EXPECT_EQ(LiveBlockCount(), 2u);
  EXPECT_EQ(LargestFreeBlock(), 10u);
  EXPECT_NE(AllocateBlock(10), nullptr);  // the last bytes are still usable
  EXPECT_EQ(LargestFreeBlock(), 0u);
  EXPECT_EQ(AllocateBlock(0), nullptr);  // an empty request is no failure
  EXPECT_EQ(failedRequests.size(), 1u);

  SetHeapFailureHandler(nullptr);
  EXPECT_EQ(AllocateBlock(1), nullptr);  // no routine: still nothing, and no crash
}

TEST_F(CatalogHeap, FreedRecordsAreReusedZeroFilledAndGiveTheirBytesBack) {
  SetHeapBudget(3 * sizeof(FileRec));
  const FileRef a = NewRecord<FileRec>();
  const FileRef b = NewRecord<FileRec>();
  const FileRef c = NewRecord<FileRec>();
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(LargestFreeBlock(), 0u);
  EXPECT_EQ(NewRecord<CommentRec>(), nullptr);  // another kind shares the same budget

  std::memset(static_cast<void*>(b.get()), 0xAB, sizeof(FileRec));
  ASSERT_TRUE(FreeRecord(b));
  EXPECT_EQ(LargestFreeBlock(), sizeof(FileRec));
  EXPECT_EQ(NewRecord<DirRec>(), nullptr);  // 27 free bytes cannot hold 45
  ASSERT_TRUE(FreeRecord(a));
  EXPECT_EQ(LargestFreeBlock(), 2 * sizeof(FileRec));

  const DirRef d = NewRecord<DirRec>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(LargestFreeBlock(), 2 * sizeof(FileRec) - sizeof(DirRec));
  EXPECT_EQ(NewRecord<FileRec>(), nullptr);  // 9 bytes left
  ASSERT_TRUE(FreeRecord(c));
  const FileRef e = NewRecord<FileRec>();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e, c);  // the place freed last is taken first
  std::memset(static_cast<void*>(c.get()), 0xCD, sizeof(FileRec));
  ASSERT_TRUE(FreeRecord(e));
  const FileRef f = NewRecord<FileRec>();
  ASSERT_EQ(f, c);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(f.get());
  for (std::size_t i = 0; i < sizeof(FileRec); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i << " not zeroed";
  EXPECT_EQ(LiveBlockCount(), 2u);
  EXPECT_EQ(failedRequests, (std::vector<std::size_t>{sizeof(CommentRec), sizeof(DirRec), sizeof(FileRec)}));
}

TEST_F(CatalogHeap, StrayAndDoubleFreesAreRefused) {
  void* block = AllocateBlock(56);
  ASSERT_NE(block, nullptr);
  int onTheStack = 0;
  EXPECT_FALSE(FreeBlock(&onTheStack));
  EXPECT_FALSE(FreeBlock(static_cast<std::byte*>(block) + 1));  // inside, not the start
  EXPECT_FALSE(FreeBlock(nullptr));
  EXPECT_TRUE(IsLiveBlock(block, 56));
  EXPECT_FALSE(IsLiveBlock(block, 27));
  EXPECT_TRUE(FreeBlock(block));
  EXPECT_FALSE(IsLiveBlock(block, 56));
  EXPECT_FALSE(FreeBlock(block));

  const CommentRef comment = NewRecord<CommentRec>();
  ASSERT_TRUE(IsLiveRecord(comment));
  EXPECT_FALSE(FreeRecord(CommentRef::AtIndex(comment.index() + 1)));  // past the pool
  EXPECT_FALSE(IsLiveRecord(FileRef::AtIndex(comment.index())));       // the same place, another kind
  EXPECT_TRUE(FreeRecord(CommentRef{}));                               // absent: nothing to do
  EXPECT_TRUE(FreeRecord(comment));
  EXPECT_FALSE(IsLiveRecord(comment));
  EXPECT_FALSE(FreeRecord(comment));
  EXPECT_EQ(LiveBlockCount(), 0u);
  EXPECT_EQ(LargestFreeBlock(), kDefaultHeapBudget);
}

TEST_F(CatalogHeap, ReleaseFreesEverythingSinceTheMarkWhereverItLies) {
  SetHeapBudget(1000);
  const FileRef kept = NewRecord<FileRec>();
  const FileRef placeMaker = NewRecord<FileRec>();
  const CommentRef keptToo = NewRecord<CommentRec>();
  void* keptBlock = AllocateBlock(56);
  ASSERT_TRUE(FreeRecord(placeMaker));  // a free place below the mark
  const HeapMark mark = MarkHeap();
  const FileRef inPlace = NewRecord<FileRec>();
  ASSERT_EQ(inPlace, placeMaker);  // allocated after the mark, but below the pool's end
  ASSERT_NE(NewRecord<FileRec>(), nullptr);
  ASSERT_NE(NewRecord<DirRec>(), nullptr);
  ASSERT_NE(AllocateBlock(200), nullptr);

  ReleaseHeap(mark);
  EXPECT_EQ(LiveBlockCount(), 3u);
  EXPECT_TRUE(IsLiveRecord(kept));
  EXPECT_TRUE(IsLiveRecord(keptToo));
  EXPECT_TRUE(IsLiveBlock(keptBlock, 56));
  EXPECT_FALSE(IsLiveRecord(inPlace));
  EXPECT_EQ(LargestFreeBlock(), 1000u - sizeof(FileRec) - sizeof(CommentRec) - 56);
  EXPECT_EQ(NewRecord<FileRec>(), placeMaker);  // the place below the mark is free again
  EXPECT_TRUE(failedRequests.empty());

  ReleaseHeap(HeapMark{});  // the bottom: everything goes
  EXPECT_EQ(LiveBlockCount(), 0u);
  EXPECT_EQ(LargestFreeBlock(), 1000u);
}

// A load hands its decoded records over whole: they are live, above the marks taken before,
// counted against the budget, and the pool goes on from them.
TEST_F(CatalogHeap, AdoptedRecordsAreLiveAboveTheMarkAndCountAgainstTheBudget) {
  SetHeapBudget(1000);
  const HeapMark mark = MarkHeap();
  std::vector<FileRec> records(3);
  for (std::size_t i = 0; i < records.size(); ++i) records[i].size = static_cast<std::int32_t>(100 + i);
  ASSERT_TRUE(AdoptRecords(records));
  EXPECT_TRUE(records.empty());
  for (std::uint32_t i = 0; i < 3; ++i) {
    const FileRef ref = FileRef::AtIndex(i);
    EXPECT_TRUE(IsLiveRecord(ref));
    EXPECT_EQ(static_cast<std::int32_t>(ref->size), static_cast<std::int32_t>(100 + i));
  }
  EXPECT_EQ(LargestFreeBlock(), 1000u - 3 * sizeof(FileRec));
  EXPECT_EQ(LiveBlockCount(), 3u);
  EXPECT_EQ(NewRecord<FileRec>(), FileRef::AtIndex(3));  // the pool goes on after them
  ASSERT_TRUE(FreeRecord(FileRef::AtIndex(1)));
  EXPECT_EQ(LargestFreeBlock(), 1000u - 3 * sizeof(FileRec));

  ReleaseHeap(mark);
  EXPECT_EQ(LiveBlockCount(), 0u);
  EXPECT_EQ(LargestFreeBlock(), 1000u);
  EXPECT_TRUE(PoolIsEmpty<FileRec>());
  EXPECT_TRUE(failedRequests.empty());
}

// Records taken over whole behave as records made one by one: marks taken before and after
// them, frees (a second free refused), reuse of the lowest free place, and release to each mark.
TEST_F(CatalogHeap, AdoptedRecordsKeepTheirEpochThroughFreesAndMarks) {
  SetHeapBudget(1000);
  const HeapMark before = MarkHeap();
  std::vector<FileRec> records(3);
  ASSERT_TRUE(AdoptRecords(records));
  EXPECT_FALSE(IsLiveRecord(FileRef::AtIndex(3))) << "past the records taken over";
  const HeapMark after = MarkHeap();
  ReleaseHeap(after);  // nothing of theirs is above it
  EXPECT_EQ(LiveBlockCount(), 3u);
  const FileRef above = NewRecord<FileRec>();
  EXPECT_EQ(above, FileRef::AtIndex(3));
  ASSERT_TRUE(FreeRecord(FileRef::AtIndex(0)));
  EXPECT_FALSE(FreeRecord(FileRef::AtIndex(0))) << "a second free";
  EXPECT_FALSE(IsLiveRecord(FileRef::AtIndex(0)));
  EXPECT_TRUE(IsLiveRecord(FileRef::AtIndex(1)));
  ReleaseHeap(after);  // only the record made after the mark goes
  EXPECT_FALSE(IsLiveRecord(above));
  EXPECT_TRUE(IsLiveRecord(FileRef::AtIndex(2)));
  EXPECT_EQ(LiveBlockCount(), 2u);
  EXPECT_EQ(LargestFreeBlock(), 1000u - 2 * sizeof(FileRec));
  EXPECT_EQ(NewRecord<FileRec>(), FileRef::AtIndex(0));  // the lowest free place first

  std::vector<FileRec> more(2);
  ReleaseHeap(before);
  EXPECT_TRUE(PoolIsEmpty<FileRec>());
  const HeapMark last = MarkHeap();
  ASSERT_TRUE(AdoptRecords(more));
  ReleaseHeap(last);  // taken over right after the mark: all of them go
  EXPECT_EQ(LiveBlockCount(), 0u);
  EXPECT_EQ(LargestFreeBlock(), 1000u);
  EXPECT_TRUE(PoolIsEmpty<FileRec>());
  EXPECT_TRUE(failedRequests.empty());
}

// A pool that holds anything, live or free, or a budget without room refuses the vector whole,
// and nothing changes: the caller then makes the records one by one, as a load always could.
TEST_F(CatalogHeap, AdoptionIsRefusedWithNothingChanged) {
  struct Case {
    const char* what;
    std::function<void()> before;
    std::size_t budget;
  };
  const std::vector<Case> cases{
      {"a live record in the pool", [] { NewRecord<FileRec>(); }, 1000},
      {"only a freed record in the pool", [] { FreeRecord(NewRecord<FileRec>()); }, 1000},
      {"no room for all of them", [] {}, 2 * sizeof(FileRec) + sizeof(FileRec) - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetHeapBudget(c.budget);
    failedRequests.clear();
    c.before();
    const std::size_t freeBefore = LargestFreeBlock();
    const std::size_t liveBefore = LiveBlockCount();
    std::vector<FileRec> records(3);
    records[2].size = 7;
    EXPECT_FALSE(AdoptRecords(records));
    EXPECT_EQ(records.size(), 3u);
    EXPECT_EQ(static_cast<std::int32_t>(records[2].size), 7);
    EXPECT_EQ(LargestFreeBlock(), freeBefore);
    EXPECT_EQ(LiveBlockCount(), liveBefore);
    EXPECT_TRUE(failedRequests.empty()) << "a refused adoption is no heap error";
  }
  SetHeapBudget(1000);
  std::vector<CommentRec> none;
  EXPECT_TRUE(AdoptRecords(none));  // an empty vector is taken as an empty pool
  EXPECT_TRUE(PoolIsEmpty<CommentRec>());
}

}  // namespace
}  // namespace vexa::catalog
