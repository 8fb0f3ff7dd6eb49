// The pool the slots' extras live in, and the sizes shown for entries whose extra knows more
// than their 1988 records.
#include "catalog/entry_extra.h"

namespace vexa::catalog {

namespace detail {

std::uint32_t ExtraPool::Take(EntryExtra&& extra) {
  std::uint32_t place = 0;
  if (!free_.empty()) {
    place = free_.back();
    free_.pop_back();
  } else {
    place = used_++;
    if ((place >> kChunkShift) >= chunks_.size()) chunks_.push_back(std::make_unique<EntryExtra[]>(kChunkMask + 1));
  }
  At(place) = std::move(extra);
  return place;
}

void ExtraPool::Give(std::uint32_t place) { free_.push_back(place); }

std::size_t ExtraPool::CapacityBytes() const {
  return chunks_.size() * (kChunkMask + 1) * sizeof(EntryExtra) + free_.capacity() * sizeof(std::uint32_t);
}

ExtraPool& Extras() {
  static ExtraPool* const pool = new ExtraPool;  // never deleted: slots may give places back at exit
  return *pool;
}

}  // namespace detail

std::int64_t ShownSize(std::int32_t recorded, const EntryExtra* extra) {
  if (extra != nullptr && recorded == kLargestRecordedSize && extra->size > kLargestRecordedSize) return extra->size;
  return recorded;
}

}  // namespace vexa::catalog
