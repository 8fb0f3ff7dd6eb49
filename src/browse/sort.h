// Sorting the catalogue: the sort command's dialog, the four orders' predicates over SortIndex
// positions, and the in-place Shell sort that permutes SortIndex without moving any record.
#pragma once

#include <string_view>

#include "catalog/store.h"

namespace vexa::browse {

// A sort predicate: true when the entry at SortIndex position a must come after the entry at
// position b. Every predicate is strict, so entries with equal keys are never exchanged. The
// positions must lie in 1..SlotCount; each call reads both records afresh (no cached keys).
using SortPredicate = bool (*)(int a, int b);

// The predicate the sort uses. Program-wide; SortBy sets it just before it sorts.
extern SortPredicate CurrentPredicate;

// CurrentPredicate back to the name order's, as at start-up (for tests and a fresh start).
void ResetSortState();

// Texts compared as unsigned bytes from the first on, the first difference deciding; when one
// is the start of the other the shorter comes first. No case folding, no special dot.
// Negative, zero or positive like memcmp.
int CompareText(std::string_view a, std::string_view b);

// The longest Vol/Filename key: the volume entry's name and the entry's own name, cut to this.
constexpr int kVolumeNameKeyLength = 40;

// The Vol/Filename key of the entry in a slot: the name of its volume's entry (the record in
// slot VolumeTable[volume].firstSlot) directly followed by its own name, cut to 40 characters.
// A volume number or first slot outside the catalogue contributes an empty volume part, so a
// damaged record can never make the key read outside the tables.
struct VolumeNameKey {
  char chars[kVolumeNameKeyLength];
  int length = 0;
  std::string_view view() const { return std::string_view(chars, static_cast<std::size_t>(length)); }
};
VolumeNameKey BuildVolumeNameKey(int slot);

// The four predicates (a comes after b when its key is greater).
bool NameComesAfter(int a, int b);        // name, as text
bool SizeComesAfter(int a, int b);        // size, signed 32-bit
bool DateComesAfter(int a, int b);        // packed date-time, unsigned 32-bit
bool VolumeNameComesAfter(int a, int b);  // Vol/Filename key, as text, rebuilt at each call

// The predicate of a sorted order; nullptr for kUnsorted (slot order has none).
SortPredicate PredicateOf(catalog::SortOrder order);

// Sorts SortIndex positions 1..SlotCount with the predicate by Shell's method: gaps n div 2
// halved down to 1, each pass an insertion by exchanges at that gap. Not stable: the order of
// equal keys follows from the order before the sort. Returns the number of exchanges made
// (0 when the positions were already in order). Writes nothing but SortIndex.
long long ShellSort(SortPredicate comesAfter);

// Puts the catalogue in the order: SortKind takes its letter first, then a sorted order sets
// CurrentPredicate and runs the Shell sort with each entry's key built once (the exchanges are
// exactly ShellSort(CurrentPredicate)'s), and kUnsorted restores slot order (RestoreSlotOrder).
// No screen output, no beep: the loader and the benchmark call it directly. Returns the
// number of exchanges (0 for kUnsorted).
long long SortBy(catalog::SortOrder order);

// Menu choice 3: the " Sort by: " dialog in the message box (OpenMessageBox; the caller clears
// MessageBoxOpen for a fresh box). Keys 1-5 sort by Filename, File Size, Date, Vol/Filename or
// go back to slot order; ESC changes nothing. Every other key, those without a character
// included, is ignored without a sound. The accepted key and " - Sorting..." are written
// before acting, and the beep sounds when done, on every path.
void SortCatalog();

}  // namespace vexa::browse
