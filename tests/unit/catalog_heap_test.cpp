// The record heap: the budget is real (exhaustion calls the failure routine once and yields
// nothing), freed gaps are reused and merged, stray frees are refused, release returns to the mark.
#include <gtest/gtest.h>

#include <cstring>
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

TEST_F(CatalogHeap, FreedGapsAreReusedFirstFitAndMerged) {
  SetHeapBudget(3 * 27);
  auto* a = static_cast<std::byte*>(AllocateBlock(27));
  auto* b = static_cast<std::byte*>(AllocateBlock(27));
  auto* c = static_cast<std::byte*>(AllocateBlock(27));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(LargestFreeBlock(), 0u);

  std::memset(b, 0xAB, 27);
  ASSERT_TRUE(FreeBlock(b));
  EXPECT_EQ(LargestFreeBlock(), 27u);
  EXPECT_EQ(AllocateBlock(45), nullptr);  // 27 free bytes cannot hold 45
  ASSERT_TRUE(FreeBlock(a));
  EXPECT_EQ(LargestFreeBlock(), 54u);  // a and b merged

  auto* d = static_cast<std::byte*>(AllocateBlock(45));
  ASSERT_EQ(d, a);  // first fit: the merged gap at the bottom
  for (int i = 0; i < 45; ++i) ASSERT_EQ(d[i], std::byte{0}) << "byte " << i << " not zeroed";
  EXPECT_EQ(LargestFreeBlock(), 9u);

  ASSERT_TRUE(FreeBlock(c));  // merges with the 9-byte gap into the top
  EXPECT_EQ(LargestFreeBlock(), 36u);
  EXPECT_EQ(failedRequests, std::vector<std::size_t>{45});
}

TEST_F(CatalogHeap, StrayAndDoubleFreesAreRefused) {
  void* block = AllocateBlock(43);
  ASSERT_NE(block, nullptr);
  int onTheStack = 0;
  EXPECT_FALSE(FreeBlock(&onTheStack));
  EXPECT_FALSE(FreeBlock(static_cast<std::byte*>(block) + 1));  // inside, not the start
  EXPECT_FALSE(FreeBlock(nullptr));
  EXPECT_TRUE(IsLiveBlock(block, 43));
  EXPECT_FALSE(IsLiveBlock(block, 27));  // right place, wrong kind of record
  EXPECT_FALSE(FreeRecord(static_cast<FileRec*>(block)));
  EXPECT_TRUE(FreeBlock(block));
  EXPECT_FALSE(IsLiveBlock(block, 43));
  EXPECT_FALSE(FreeBlock(block));
  EXPECT_EQ(LiveBlockCount(), 0u);
  EXPECT_EQ(LargestFreeBlock(), kDefaultHeapBudget);
}

TEST_F(CatalogHeap, ReleaseFreesEverythingSinceTheMarkWhereverItLies) {
  SetHeapBudget(1000);
  void* kept = AllocateBlock(27);
  void* gapMaker = AllocateBlock(45);
  void* keptToo = AllocateBlock(43);
  ASSERT_TRUE(FreeBlock(gapMaker));  // a 45-byte gap below the mark
  const HeapMark mark = MarkHeap();
  void* inGap = AllocateBlock(45);
  ASSERT_EQ(inGap, gapMaker);  // allocated after the mark, but below its top
  ASSERT_NE(AllocateBlock(200), nullptr);

  ReleaseHeap(mark);
  EXPECT_EQ(LiveBlockCount(), 2u);
  EXPECT_TRUE(IsLiveBlock(kept, 27));
  EXPECT_TRUE(IsLiveBlock(keptToo, 43));
  EXPECT_FALSE(IsLiveBlock(inGap, 45));
  EXPECT_EQ(LargestFreeBlock(), 1000u - 27 - 45 - 43);
  EXPECT_EQ(AllocateBlock(45), gapMaker);  // the gap below the mark is free again
  EXPECT_TRUE(failedRequests.empty());
}

}  // namespace
}  // namespace vexa::catalog
