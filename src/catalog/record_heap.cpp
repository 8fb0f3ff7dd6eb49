// The record heap: a byte arena of the budget's size, first-fit reuse of freed gaps, a top
// that grows upwards, and the allocation serials that let a release free "everything since".
#include "catalog/record_heap.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>

namespace vexa::catalog {

HeapMark CatalogHeapMark;

namespace {

struct LiveBlock {
  std::size_t size = 0;
  std::uint64_t serial = 0;
};

// The arena is allocated when first needed. Below `top` every byte is either in a live block
// or in a gap of `gaps`; gaps are kept merged and never touch `top`.
struct Heap {
  std::size_t budget = kDefaultHeapBudget;
  std::unique_ptr<std::byte[]> arena;
  std::size_t top = 0;
  std::map<std::size_t, LiveBlock> live;    // offset -> block
  std::map<std::size_t, std::size_t> gaps;  // offset -> size
  std::uint64_t nextSerial = 1;
  HeapFailureHandler onFailure = nullptr;
};

Heap heap;

// Left uninitialised: AllocateBlock clears each block it hands out, so the pages of the budget
// not yet used are never touched (they cost no time and no resident memory).
std::byte* Arena() {
  if (!heap.arena) heap.arena = std::make_unique_for_overwrite<std::byte[]>(heap.budget);
  return heap.arena.get();
}

// The offset of a pointer into the arena, or false when it points elsewhere.
bool OffsetOf(const void* block, std::size_t& offset) {
  if (block == nullptr || !heap.arena) return false;
  const auto* p = static_cast<const std::byte*>(block);
  const std::byte* base = heap.arena.get();
  if (p < base || p >= base + heap.budget) return false;
  offset = static_cast<std::size_t>(p - base);
  return true;
}

// First fit among the gaps; the rest of the chosen gap stays free.
bool TakeFromGaps(std::size_t size, std::size_t& offset) {
  for (auto it = heap.gaps.begin(); it != heap.gaps.end(); ++it) {
    if (it->second < size) continue;
    offset = it->first;
    const std::size_t rest = it->second - size;
    heap.gaps.erase(it);
    if (rest > 0) heap.gaps.emplace(offset + size, rest);
    return true;
  }
  return false;
}

// Returns [offset, offset+size) to the free space, merging with its neighbours and the top.
void AddGap(std::size_t offset, std::size_t size) {
  auto next = heap.gaps.lower_bound(offset);
  if (next != heap.gaps.end() && offset + size == next->first) {
    size += next->second;
    next = heap.gaps.erase(next);
  }
  if (next != heap.gaps.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == offset) {
      offset = prev->first;
      size += prev->second;
      heap.gaps.erase(prev);
    }
  }
  if (offset + size == heap.top) {
    heap.top = offset;
  } else {
    heap.gaps.emplace(offset, size);
  }
}

// Rebuilds top and gaps from the live blocks (after a release removed many at once).
void RebuildFreeSpace() {
  heap.gaps.clear();
  std::size_t end = 0;
  for (const auto& [offset, block] : heap.live) {
    if (offset > end) heap.gaps.emplace(end, offset - end);
    end = offset + block.size;
  }
  heap.top = end;
}

}  // namespace

void* AllocateBlock(std::size_t size) {
  if (size == 0) return nullptr;
  std::byte* base = Arena();
  std::size_t offset = 0;
  if (!TakeFromGaps(size, offset)) {
    if (size > heap.budget - heap.top) {
      if (heap.onFailure != nullptr) heap.onFailure(size);
      return nullptr;
    }
    offset = heap.top;
    heap.top += size;
  }
  heap.live.emplace(offset, LiveBlock{size, heap.nextSerial++});
  std::memset(base + offset, 0, size);
  return base + offset;
}

bool FreeBlock(const void* block) {
  std::size_t offset = 0;
  if (!OffsetOf(block, offset)) return false;
  const auto it = heap.live.find(offset);
  if (it == heap.live.end()) return false;
  const std::size_t size = it->second.size;
  heap.live.erase(it);
  AddGap(offset, size);
  return true;
}

HeapMark MarkHeap() { return HeapMark{heap.nextSerial}; }

void ReleaseHeap(HeapMark mark) {
  std::erase_if(heap.live, [&](const auto& entry) { return entry.second.serial >= mark.serial; });
  RebuildFreeSpace();
}

std::size_t LargestFreeBlock() {
  std::size_t largest = heap.budget - heap.top;
  for (const auto& [offset, size] : heap.gaps) largest = std::max(largest, size);
  return largest;
}

std::size_t HeapBudget() { return heap.budget; }

void SetHeapBudget(std::size_t bytes) {
  heap.arena.reset();
  heap.budget = bytes;
  heap.live.clear();
  heap.gaps.clear();
  heap.top = 0;
}

void SetHeapFailureHandler(HeapFailureHandler handler) { heap.onFailure = handler; }

HeapFailureHandler InstalledHeapFailureHandler() { return heap.onFailure; }

void ResetHeapState() {
  SetHeapBudget(ActiveLimits().heapBudget);
  heap.onFailure = nullptr;
  CatalogHeapMark = MarkHeap();
}

bool IsLiveBlock(const void* block, std::size_t size) {
  std::size_t offset = 0;
  if (!OffsetOf(block, offset)) return false;
  const auto it = heap.live.find(offset);
  return it != heap.live.end() && it->second.size == size;
}

std::size_t LiveBlockCount() { return heap.live.size(); }

}  // namespace vexa::catalog
