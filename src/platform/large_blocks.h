// Large zero-filled blocks straight from the system, in huge pages where it gives them: the
// catalogue store's big record vectors would otherwise fault in one 4 KiB page at a time.
#pragma once

#include <cstddef>

namespace vexa::platform {

// The size of a huge page: a block's whole stretches of it, aligned, are advised as huge pages.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// A zero-filled block of `bytes` (more than 0), aligned to kHugePageBytes, its whole aligned
// stretches of that size advised as huge pages (the rest in ordinary pages); nothing is touched
// until it is used. nullptr when the system refuses the mapping.
void* MapLargeBlock(std::size_t bytes);

// Gives back a block of MapLargeBlock with the size it was asked for.
void UnmapLargeBlock(void* block, std::size_t bytes);

}  // namespace vexa::platform
