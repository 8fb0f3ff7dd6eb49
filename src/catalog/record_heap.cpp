// The record heap: one vector of records per kind with its free list, plain blocks kept by
// address, the byte budget over both, and the mark epochs that let a release free "everything since".
#include "catalog/record_heap.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/mapped_file.h"

namespace vexa::catalog {

HeapMark CatalogHeapMark;

namespace {

struct PlainBlock {
  std::unique_ptr<std::byte[]> bytes;
  std::size_t size = 0;
  std::uint32_t epoch = 0;
};

// What the pools and blocks share: the budget and its use, the epoch new allocations are
// stamped with (raised by every mark), and the failure routine.
struct Heap {
  std::size_t budget = kDefaultHeapBudget;
  std::size_t used = 0;
  std::uint32_t epoch = 1;
  HeapFailureHandler onFailure = nullptr;
  std::unordered_map<const void*, PlainBlock> blocks;
};

Heap heap;

// The loaded data file whose mapping holds records of the pools, and whether a copy out of it
// found that the file may have changed under it (told by the next SettleMappedRecords).
std::unique_ptr<dos::MappedFile> mapping;
bool mappingChanged = false;

template <typename Rec>
void CopyOutOfMapping(detail::RecordPool<Rec>& pool) {
  if (!pool.Mapped()) return;
  // Into the room the previous catalogue's records left (AdoptRows kept it): a load after a
  // load touches no fresh memory for them.
  pool.records.reserve(pool.stored.count);
  for (std::size_t i = 0; i < pool.stored.count; ++i) pool.records.push_back(*pool.stored.At(i));
  pool.stored = StoredRows<Rec>{};
}

bool AnyPoolMapped() {
  return detail::Pool<FileRec>.Mapped() || detail::Pool<DirRec>.Mapped() || detail::Pool<CommentRec>.Mapped();
}

// Every pool's records in its own memory, the mapping let go (its verdict kept for the next
// SettleMappedRecords).
void Settle() {
  if (mapping == nullptr) return;
  CopyOutOfMapping(detail::Pool<FileRec>);
  CopyOutOfMapping(detail::Pool<DirRec>);
  CopyOutOfMapping(detail::Pool<CommentRec>);
  mappingChanged = mappingChanged || mapping->Changed();
  mapping.reset();
}

// True when size more bytes fit the budget; otherwise the failure routine is told.
bool Reserve(std::size_t size) {
  if (size > heap.budget - heap.used) {
    if (heap.onFailure != nullptr) heap.onFailure(size);
    return false;
  }
  heap.used += size;
  return true;
}

// Writes out the epochs of records taken over whole, before one is made or freed.
template <typename Rec>
void StampAdopted(detail::RecordPool<Rec>& pool) {
  if (pool.Uniform()) pool.epochs.assign(pool.Size(), pool.adoptedEpoch);
}

// Frees the records of one pool stamped at or after `epoch`, then drops the free records at the
// pool's end and lists the others so that the lowest index is reused first.
template <typename Rec>
void ReleasePool(std::uint32_t epoch) {
  auto& pool = detail::Pool<Rec>;
  if (pool.Uniform()) {  // all of one epoch: all go, or none
    if (pool.adoptedEpoch < epoch) return;
    heap.used -= pool.live * sizeof(Rec);
    pool.live = 0;
    pool.records.clear();
    pool.stored = StoredRows<Rec>{};
    return;
  }
  Settle();  // records are dropped one by one below
  for (std::uint32_t& stamp : pool.epochs) {
    if (stamp == 0 || stamp < epoch) continue;
    stamp = 0;
    --pool.live;
    heap.used -= sizeof(Rec);
  }
  while (!pool.epochs.empty() && pool.epochs.back() == 0) {
    pool.epochs.pop_back();
    pool.records.pop_back();
  }
  pool.freeList.clear();
  for (std::size_t i = pool.epochs.size(); i-- > 0;) {
    if (pool.epochs[i] == 0) pool.freeList.push_back(static_cast<std::uint32_t>(i));
  }
}

// Forgets every record of one pool (and gives its memory back).
template <typename Rec>
void DiscardPool() {
  detail::Pool<Rec> = detail::RecordPool<Rec>{};
}

template <typename Rec>
std::size_t CapacityOf() {
  const auto& pool = detail::Pool<Rec>;
  return (pool.records.capacity() + pool.stored.count) * sizeof(Rec) + pool.epochs.capacity() * sizeof(std::uint32_t) +
         pool.freeList.capacity() * sizeof(std::uint32_t);
}

}  // namespace

template <typename Rec>
RecordRef<Rec> NewRecord() {
  static_assert(std::is_trivially_copyable_v<Rec>, "only stored records live in the pools");
  if (!Reserve(sizeof(Rec))) return nullptr;
  Settle();
  auto& pool = detail::Pool<Rec>;
  StampAdopted(pool);
  std::uint32_t index = 0;
  if (!pool.freeList.empty()) {
    index = pool.freeList.back();
    pool.freeList.pop_back();
    pool.records[index] = Rec{};
    pool.epochs[index] = heap.epoch;
  } else {
    index = static_cast<std::uint32_t>(pool.records.size());
    pool.records.emplace_back();
    pool.epochs.push_back(heap.epoch);
  }
  ++pool.live;
  return RecordRef<Rec>::AtIndex(index);
}

template <typename Rec>
bool IsLiveRecord(RecordRef<Rec> ref) {
  const auto& pool = detail::Pool<Rec>;
  if (ref == nullptr) return false;
  if (pool.Uniform()) return ref.index() < pool.Size();
  return ref.index() < pool.epochs.size() && pool.epochs[ref.index()] != 0;
}

template <typename Rec>
bool FreeRecord(RecordRef<Rec> ref) {
  if (ref == nullptr) return true;
  if (!IsLiveRecord(ref)) return false;
  auto& pool = detail::Pool<Rec>;
  StampAdopted(pool);
  pool.epochs[ref.index()] = 0;
  pool.freeList.push_back(ref.index());
  --pool.live;
  heap.used -= sizeof(Rec);
  return true;
}

template <typename Rec>
void ReserveRecords(std::size_t count) {
  Settle();
  auto& pool = detail::Pool<Rec>;
  pool.records.reserve(pool.records.size() + count);
  pool.epochs.reserve(pool.epochs.size() + count);
}

template <typename Rec>
bool PoolIsEmpty() {
  return detail::Pool<Rec>.Size() == 0;
}

template <typename Rec>
bool AdoptRecords(std::vector<Rec>& records) {
  auto& pool = detail::Pool<Rec>;
  const std::size_t bytes = records.size() * sizeof(Rec);
  if (pool.Size() != 0 || bytes > heap.budget - heap.used) return false;
  heap.used += bytes;
  pool.epochs = std::vector<std::uint32_t>{};  // all of this epoch: written out when one is made or freed
  pool.adoptedEpoch = heap.epoch;
  pool.records = std::move(records);
  records = std::vector<Rec>{};
  pool.freeList.clear();
  pool.live = pool.records.size();
  return true;
}

namespace {

template <typename Rec>
void AdoptRows(const StoredRows<Rec>& rows) {
  auto& pool = detail::Pool<Rec>;
  heap.used += rows.count * sizeof(Rec);
  pool.records.clear();  // empty, as the pool is; its room is kept for the copy out of the mapping
  pool.stored = rows.count > 0 ? rows : StoredRows<Rec>{};
  pool.epochs = std::vector<std::uint32_t>{};
  pool.adoptedEpoch = heap.epoch;
  pool.freeList.clear();
  pool.live = rows.count;
}

}  // namespace

bool AdoptStoredRecords(std::unique_ptr<dos::MappedFile>& file, const StoredRows<FileRec>& files,
                        const StoredRows<DirRec>& dirs, const StoredRows<CommentRec>& comments) {
  const std::size_t bytes = files.count * sizeof(FileRec) + dirs.count * sizeof(DirRec) + comments.count * sizeof(CommentRec);
  if (file == nullptr || !PoolIsEmpty<FileRec>() || !PoolIsEmpty<DirRec>() || !PoolIsEmpty<CommentRec>() ||
      bytes > heap.budget - heap.used) {
    return false;
  }
  mapping.reset();  // the pools are empty: nothing of an earlier mapping is left in them
  mappingChanged = false;
  AdoptRows(files);
  AdoptRows(dirs);
  AdoptRows(comments);
  mapping = std::move(file);
  return true;
}

bool RecordsInMappedFile() { return mapping != nullptr && AnyPoolMapped(); }

bool SettleMappedRecords() {
  Settle();
  return !std::exchange(mappingChanged, false);
}

#define VEXA_RECORD_KIND(Rec)                            \
  template RecordRef<Rec> NewRecord<Rec>();              \
  template bool FreeRecord<Rec>(RecordRef<Rec>);         \
  template bool IsLiveRecord<Rec>(RecordRef<Rec>);       \
  template bool PoolIsEmpty<Rec>();                      \
  template bool AdoptRecords<Rec>(std::vector<Rec>&);    \
  template void ReserveRecords<Rec>(std::size_t count);
VEXA_RECORD_KIND(FileRec)
VEXA_RECORD_KIND(DirRec)
VEXA_RECORD_KIND(CommentRec)
#undef VEXA_RECORD_KIND

void* AllocateBlock(std::size_t size) {
  if (size == 0 || !Reserve(size)) return nullptr;
  auto bytes = std::make_unique<std::byte[]>(size);  // zero-filled
  void* block = bytes.get();
  heap.blocks.emplace(block, PlainBlock{std::move(bytes), size, heap.epoch});
  return block;
}

bool FreeBlock(const void* block) {
  const auto it = block == nullptr ? heap.blocks.end() : heap.blocks.find(block);
  if (it == heap.blocks.end()) return false;
  heap.used -= it->second.size;
  heap.blocks.erase(it);
  return true;
}

bool IsLiveBlock(const void* block, std::size_t size) {
  const auto it = block == nullptr ? heap.blocks.end() : heap.blocks.find(block);
  return it != heap.blocks.end() && it->second.size == size;
}

HeapMark MarkHeap() { return HeapMark{++heap.epoch}; }

void ReleaseHeap(HeapMark mark) {
  ReleasePool<FileRec>(mark.epoch);
  ReleasePool<DirRec>(mark.epoch);
  ReleasePool<CommentRec>(mark.epoch);
  if (mapping != nullptr && !AnyPoolMapped()) mapping.reset();  // none of its records is left
  std::erase_if(heap.blocks, [&](const auto& entry) {
    if (entry.second.epoch < mark.epoch) return false;
    heap.used -= entry.second.size;
    return true;
  });
}

std::size_t LargestFreeBlock() { return heap.budget - heap.used; }

std::size_t HeapBytesInUse() { return heap.used; }

std::size_t PoolCapacityBytes() { return CapacityOf<FileRec>() + CapacityOf<DirRec>() + CapacityOf<CommentRec>(); }

std::size_t HeapBudget() { return heap.budget; }

void SetHeapBudget(std::size_t bytes) {
  mapping.reset();
  mappingChanged = false;
  DiscardPool<FileRec>();
  DiscardPool<DirRec>();
  DiscardPool<CommentRec>();
  heap.blocks.clear();
  heap.budget = bytes;
  heap.used = 0;
}

void SetHeapFailureHandler(HeapFailureHandler handler) { heap.onFailure = handler; }

HeapFailureHandler InstalledHeapFailureHandler() { return heap.onFailure; }

void ResetHeapState() {
  SetHeapBudget(ActiveLimits().heapBudget);
  heap.onFailure = nullptr;
  CatalogHeapMark = MarkHeap();
}

std::size_t LiveBlockCount() {
  return detail::Pool<FileRec>.live + detail::Pool<DirRec>.live + detail::Pool<CommentRec>.live + heap.blocks.size();
}

}  // namespace vexa::catalog
