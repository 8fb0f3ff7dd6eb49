// The sizes shown for entries whose extra knows more than their 1988 records.
#include "catalog/entry_extra.h"

namespace vexa::catalog {

std::int64_t ShownSize(std::int32_t recorded, const EntryExtra* extra) {
  if (extra != nullptr && recorded == kLargestRecordedSize && extra->size > kLargestRecordedSize) return extra->size;
  return recorded;
}

}  // namespace vexa::catalog
