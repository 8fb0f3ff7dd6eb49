// The record heap: one byte arena with a fixed budget from which every catalogue record (and
// the walk's path blocks) is allocated, with single frees, a mark and release, and a failure routine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "catalog/limits.h"
#include "catalog/records.h"

namespace vexa::catalog {

// The classic profile's budget; the profile in force gives the budget a reset takes.
constexpr std::size_t kDefaultHeapBudget = kClassicLimits.heapBudget;

// Called with the size of a request the heap cannot meet, before the request yields nullptr.
// The program installs console::HeapErrorHandler at start-up; tests install their own.
using HeapFailureHandler = void (*)(std::size_t size);

// A position in the allocation history: every block allocated after the mark was taken is
// "above" it, wherever in the arena it lies.
struct HeapMark {
  std::uint64_t serial = 0;
};

// Taken once at start-up (MarkHeap), after the failure routine is installed; a load releases
// the heap back to it. Written only by start-up (and by ResetCatalogState for tests).
extern HeapMark CatalogHeapMark;

// A zero-filled block of exactly size bytes, or nullptr when no free block of that size is
// left: then the failure routine (if any) is called once with size. A size of 0 yields nullptr
// without calling it. Blocks have alignment 1: only byte-built types (the records) live there.
void* AllocateBlock(std::size_t size);

// Gives a block back. False (and nothing changes) when block is not the start of a live
// block, so a double free or a stray pointer cannot corrupt the heap. nullptr is refused.
bool FreeBlock(const void* block);

// The current position, for a later ReleaseHeap.
HeapMark MarkHeap();

// Frees every block allocated since the mark was taken, in one step. References to them are
// dangling afterwards: the caller must drop them (a load rebuilds every slot it reads).
void ReleaseHeap(HeapMark mark);

// The largest request that can be met now, in bytes (the memory estimate reads it).
std::size_t LargestFreeBlock();

// The byte budget. Setting it discards every block (all references become dangling): call it
// only with no catalogue in memory, as tests do between cases. The default is kDefaultHeapBudget.
std::size_t HeapBudget();
void SetHeapBudget(std::size_t bytes);

void SetHeapFailureHandler(HeapFailureHandler handler);  // nullptr: no routine
HeapFailureHandler InstalledHeapFailureHandler();

// The heap as a run starts with it, for tests and a fresh start: the budget of the profile in
// force (catalog/limits.h) with every
// block discarded (all references become dangling), no failure routine, CatalogHeapMark taken
// anew at the bottom.
void ResetHeapState();

// True when block is the start of a live block of exactly size bytes (the invariant checker
// uses it to find references to freed or foreign memory).
bool IsLiveBlock(const void* block, std::size_t size);

// The number of live blocks (tests use it to see leaks and releases).
std::size_t LiveBlockCount();

// A zero-filled record in the heap, or nullptr (failure routine already called).
template <typename Rec>
Rec* NewRecord() {
  static_assert(alignof(Rec) == 1 && std::is_trivially_copyable_v<Rec>, "only stored records live in the heap");
  void* block = AllocateBlock(sizeof(Rec));
  return block == nullptr ? nullptr : ::new (block) Rec{};
}

// Gives a record back (nullptr is ignored). False when rec was not a live record.
template <typename Rec>
bool FreeRecord(Rec* rec) {
  if (rec == nullptr) return true;
  if (!IsLiveBlock(rec, sizeof(Rec))) return false;
  return FreeBlock(rec);
}

}  // namespace vexa::catalog
