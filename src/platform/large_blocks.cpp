// Large blocks as anonymous mappings: over-mapped by one huge page and trimmed to an aligned
// start, so that the block's first whole 2 MiB stretches can be huge pages.
#include "platform/large_blocks.h"

#include <sys/mman.h>

#include <cstdint>

namespace vexa::platform {
namespace {

constexpr std::size_t kPageBytes = 4096;

std::size_t WholePages(std::size_t bytes) { return (bytes + kPageBytes - 1) / kPageBytes * kPageBytes; }

}  // namespace

void* MapLargeBlock(std::size_t bytes) {
  const std::size_t size = WholePages(bytes);
  const std::size_t span = size + kHugePageBytes;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(std::uintptr_t{kHugePageBytes} - 1);
  if (aligned > start) munmap(mapped, aligned - start);  // the stretch before the aligned start
  const std::size_t after = start + span - (aligned + size);
  if (after > 0) munmap(reinterpret_cast<void*>(aligned + size), after);
  const std::size_t huge = size / kHugePageBytes * kHugePageBytes;
  // Only advice: where the system has no huge page free, ordinary pages serve as before.
  if (huge > 0) madvise(reinterpret_cast<void*>(aligned), huge, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void UnmapLargeBlock(void* block, std::size_t bytes) {
  if (block != nullptr) munmap(block, WholePages(bytes));
}

}  // namespace vexa::platform
