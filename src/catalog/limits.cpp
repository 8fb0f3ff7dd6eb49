// The profile in force and the switch between profiles, which resizes the tables that depend on
// the slot limit and gives the record heap its budget.
#include "catalog/limits.h"

#include <string>

#include "catalog/record_heap.h"
#include "catalog/store.h"

namespace vexa::catalog {
namespace {

const Limits* active = &kClassicLimits;

}  // namespace

const Limits& ActiveLimits() { return *active; }

void UseLimits(LimitsProfile profile) {
  active = profile == LimitsProfile::kLarge ? &kLargeLimits : &kClassicLimits;
  ReleaseHeap(HeapMark{});
  SetHeapBudget(active->heapBudget);
  ResetCatalogState();  // its ClearCatalog sizes SlotTable and SortIndex for the profile
}

std::optional<LimitsProfile> LimitsProfileNamed(const char* value) {
  const std::string_view name = value == nullptr ? std::string_view() : std::string_view(value);
  if (name.empty() || name == kClassicLimits.name) return LimitsProfile::kClassic;
  if (name == kLargeLimits.name) return LimitsProfile::kLarge;
  return std::nullopt;
}

std::optional<LimitsProfile> ChosenLimitsProfile(const char* environmentValue, bool largeOption,
                                                 std::string& refusal) {
  refusal.clear();
  if (largeOption) return LimitsProfile::kLarge;  // the command line speaks last
  const std::optional<LimitsProfile> named = LimitsProfileNamed(environmentValue);
  if (!named) {
    refusal = "VEXA_LIMITS=" + std::string(environmentValue) + ": not a profile (classic or large)";
    return std::nullopt;
  }
  return named;
}

}  // namespace vexa::catalog
