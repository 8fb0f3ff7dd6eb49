// The record heap: typed pools of catalogue records reached by index handles, plain blocks for
// the walk's paths, one byte budget over both, single frees, a mark and release, a failure routine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "catalog/limits.h"
#include "catalog/records.h"

namespace vexa::dos {
class MappedFile;
}

namespace vexa::catalog {

// The classic profile's budget; the profile in force gives the budget a reset takes.
constexpr std::size_t kDefaultHeapBudget = kClassicLimits.heapBudget;

// Called with the size of a request the heap cannot meet, before the request yields nothing.
// The program installs console::HeapErrorHandler at start-up; tests install their own.
using HeapFailureHandler = void (*)(std::size_t size);

// A position in the allocation history: every record or block allocated after the mark was
// taken is "above" it, wherever it lies.
struct HeapMark {
  std::uint32_t epoch = 0;
};

// Taken once at start-up (MarkHeap), after the failure routine is installed; a load releases
// the heap back to it. Written only by start-up (and by ResetCatalogState for tests).
extern HeapMark CatalogHeapMark;

namespace detail {

// The records of one kind: record i (in `records`, or where `stored` says while a loaded data
// file's mapping holds them) is live while epochs[i] (the mark epoch it was allocated in) is not
// 0; freed slots are reused from `freeList`, lowest index last. Records taken over whole
// (AdoptRecords, AdoptStoredRecords) are all live and of one epoch, `adoptedEpoch`: their epochs
// are not written out (epochs stays empty) until a record is made or freed.
template <typename Rec>
struct RecordPool {
  std::vector<Rec> records;
  StoredRows<Rec> stored;  // stored.first set: the records lie there, `records` is empty
  std::vector<std::uint32_t> epochs;
  std::vector<std::uint32_t> freeList;
  std::size_t live = 0;
  std::uint32_t adoptedEpoch = 0;
  bool Mapped() const { return stored.first != nullptr; }
  std::size_t Size() const { return Mapped() ? stored.count : records.size(); }
  Rec* At(std::size_t i) { return Mapped() ? stored.At(i) : &records[i]; }
  bool Uniform() const { return epochs.size() != Size(); }  // every record live, of adoptedEpoch
};

template <typename Rec>
inline RecordPool<Rec> Pool;

}  // namespace detail

// A handle to one record of kind Rec: its index in the pool of that kind, or absent (null).
// Reads like a pointer (->, *, == nullptr) but stays valid however the pool grows; a handle to
// a freed record or past the pool is told apart by IsLiveRecord.
template <typename Rec>
class RecordRef {
 public:
  constexpr RecordRef() = default;
  constexpr RecordRef(std::nullptr_t) {}
  // The handle of pool index `index` (the invariant checker's tests make foreign ones with it).
  static constexpr RecordRef AtIndex(std::uint32_t index) {
    RecordRef ref;
    ref.code_ = index + 1;
    return ref;
  }

  std::uint32_t index() const { return code_ - 1; }
  // The record's place now (it moves when its pool grows); nullptr when absent or past the pool.
  Rec* get() const {
    auto& pool = detail::Pool<Rec>;
    return code_ == 0 || code_ > pool.Size() ? nullptr : pool.At(code_ - 1);
  }
  Rec& operator*() const { return *get(); }
  Rec* operator->() const { return get(); }
  explicit operator bool() const { return code_ != 0; }
  friend bool operator==(RecordRef, RecordRef) = default;
  friend bool operator==(RecordRef ref, std::nullptr_t) { return ref.code_ == 0; }

 private:
  std::uint32_t code_ = 0;  // index + 1; 0 = absent
};

using FileRef = RecordRef<FileRec>;
using DirRef = RecordRef<DirRec>;
using CommentRef = RecordRef<CommentRec>;

// A zero-filled record, or null when the budget has no room left for it: then the failure
// routine (if any) is called once with the record's size.
template <typename Rec>
RecordRef<Rec> NewRecord();

// Gives a record back (null is ignored and true). False, with nothing changed, when ref is not
// a live record, so a double free or a stray handle cannot corrupt the pool.
template <typename Rec>
bool FreeRecord(RecordRef<Rec> ref);

// True when ref is a live record of its pool (the invariant checker finds handles to freed or
// foreign records with it).
template <typename Rec>
bool IsLiveRecord(RecordRef<Rec> ref);

// Makes room in the pool of Rec for `count` more records without growing it again (a load
// knows how many it makes). Changes nothing else, the budget included.
template <typename Rec>
void ReserveRecords(std::size_t count);

// Takes `records` over whole as the pool of Rec, record i at index i, every one allocated now
// (above every mark taken so far), when that pool holds no record, live or free, and the budget
// has room for all of them: a load hands over the records it decoded instead of copying them one
// by one. `records` is then empty. False, with nothing changed and the failure routine not
// called, otherwise: the caller makes the records one by one with NewRecord.
template <typename Rec>
bool AdoptRecords(std::vector<Rec>& records);

// True when the pool of Rec holds no record, live or free (AdoptRecords would take a vector over).
template <typename Rec>
bool PoolIsEmpty();

// The records the pool of Rec holds, live or free: every handle of the pool has a lower index.
template <typename Rec>
std::size_t PoolSize() {
  return detail::Pool<Rec>.Size();
}

// Takes the records of a loaded data file over where its mapping holds them, as the pools of all
// three kinds (record i of each at index i, every one allocated now), together with the mapping
// (`file` is then empty), when every pool is empty and the budget has room for them. False, with
// nothing changed and `file` still the caller's, otherwise. The records are read and written
// there (what is written stays in this process) until SettleMappedRecords copies them out.
bool AdoptStoredRecords(std::unique_ptr<dos::MappedFile>& file, const StoredRows<FileRec>& files,
                        const StoredRows<DirRec>& dirs, const StoredRows<CommentRec>& comments);

// True while records lie in a loaded data file's mapping.
bool RecordsInMappedFile();

// Copies the records that lie in a mapping into the pools' own memory and lets the mapping go;
// making a record or growing a pool does the same first. False when the file may have changed
// under its mapping before the copy (cut short, written, or replaced in place by another
// program: see dos::MappedFile::Changed), whichever copy found it: the records in the pools are
// then not the ones the load checked. True when nothing was mapped.
bool SettleMappedRecords();

// A zero-filled block of exactly size bytes (the walk's paths), or nullptr when the budget has
// no room: then the failure routine (if any) is called once with size. A size of 0 yields
// nullptr without calling it.
void* AllocateBlock(std::size_t size);

// Gives a block back. False (and nothing changes) when block is not the start of a live
// block. nullptr is refused.
bool FreeBlock(const void* block);

// True when block is the start of a live block of exactly size bytes.
bool IsLiveBlock(const void* block, std::size_t size);

// The current position, for a later ReleaseHeap.
HeapMark MarkHeap();

// Frees every record and block allocated since the mark was taken, in one step. Handles to them
// are stale afterwards: the caller must drop them (a load rebuilds every slot it reads).
void ReleaseHeap(HeapMark mark);

// The largest request that can be met now, in bytes: what is left of the budget (records of
// a kind never fragment it). The memory estimate reads it.
std::size_t LargestFreeBlock();

// The bytes of records and blocks live now, and the bytes the pools hold for records live or
// free (their capacity and liveness marks), for the memory figures of the benchmarks.
std::size_t HeapBytesInUse();
std::size_t PoolCapacityBytes();

// The byte budget. Setting it discards every record and block (all handles become stale): call
// it only with no catalogue in memory, as tests do between cases. The default is kDefaultHeapBudget.
std::size_t HeapBudget();
void SetHeapBudget(std::size_t bytes);

void SetHeapFailureHandler(HeapFailureHandler handler);  // nullptr: no routine
HeapFailureHandler InstalledHeapFailureHandler();

// The heap as a run starts with it, for tests and a fresh start: the budget of the profile in
// force (catalog/limits.h) with every record and block discarded, no failure routine,
// CatalogHeapMark taken anew at the bottom.
void ResetHeapState();

// The number of live records and blocks (tests use it to see leaks and releases).
std::size_t LiveBlockCount();

}  // namespace vexa::catalog

template <typename Rec>
struct std::hash<vexa::catalog::RecordRef<Rec>> {
  std::size_t operator()(vexa::catalog::RecordRef<Rec> ref) const noexcept { return ref.index(); }
};
