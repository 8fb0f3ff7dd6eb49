// The catalogue's limits: the classic profile (the default) or the large one
// a user chooses, in one table that every check of a limit reads.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "catalog/records.h"

namespace vexa::catalog {

enum class LimitsProfile { kClassic, kLarge };

// One profile's values. The stored records are the same in both: slot, link and volume stay
// 16-bit fields, so the large profile's slot limit fits in them.
struct Limits {
  LimitsProfile profile;
  std::string_view name;   // its VEXA_LIMITS value
  int slots;               // usable slot numbers 1..slots
  int volumes;             // usable volume numbers 1..volumes
  int directories;         // subdirectories one disk may have to be catalogued; 0: no limit
  int numberWidth;         // digits of the status panel's and the browser's count fields
  std::size_t heapBudget;  // bytes of the record heap
};

constexpr int kClassicSlots = 4000;
constexpr int kLargeSlots = 32000;
// Volume numbers 1..250 in either profile: the volume table's size.
constexpr int kMaxVolumes = 250;

// Room for a full catalogue in which every entry has its own directory record and a comment,
// twice over: an update holds the fresh reading of a volume beside the old one.
constexpr std::size_t HeapBudgetFor(int slots) {
  return 2 * static_cast<std::size_t>(slots) * (sizeof(FileRec) + sizeof(DirRec) + sizeof(CommentRec));
}

constexpr Limits kClassicLimits{LimitsProfile::kClassic, "classic", kClassicSlots, kMaxVolumes, 50, 4,
                                HeapBudgetFor(kClassicSlots)};
constexpr Limits kLargeLimits{LimitsProfile::kLarge, "large", kLargeSlots, kMaxVolumes, 0, 5,
                              HeapBudgetFor(kLargeSlots)};
static_assert(kLargeSlots <= 32767, "slot numbers are stored as signed 16-bit fields");

// The profile in force; classic until UseLimits chooses another.
const Limits& ActiveLimits();

// Puts a profile in force: the slot table and sort index take its size, the record heap its
// budget (every block discarded), and the catalogue is emptied as at start-up. Called before
// anything is in memory: by start-up, the subcommands and tests.
void UseLimits(LimitsProfile profile);

// The profile a VEXA_LIMITS value names: unset or empty, "classic" or "large"; nothing for any
// other value.
std::optional<LimitsProfile> LimitsProfileNamed(const char* value);

// The environment's choice, overridden by a --large argument: the profile, or nothing (with
// `refusal` saying why) when VEXA_LIMITS holds an unknown value.
std::optional<LimitsProfile> ChosenLimitsProfile(const char* environmentValue, bool largeOption,
                                                 std::string& refusal);

}  // namespace vexa::catalog
