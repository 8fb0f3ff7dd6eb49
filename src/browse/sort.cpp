// Sorting the catalogue: predicates over SortIndex positions, the Shell sort, and the sort
// command's dialog with its five choices and ESC.
#include "browse/sort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "console/frames.h"
#include "console/keyboard.h"
#include "platform/console.h"
#include "platform/keys.h"

namespace vexa::browse {

using catalog::FileRec;
using catalog::SortOrder;

SortPredicate CurrentPredicate = &NameComesAfter;

void ResetSortState() { CurrentPredicate = &NameComesAfter; }

namespace {

// The record at a SortIndex position. Every used slot holds one (the store's invariants).
const FileRec& RecordAt(int position) { return *catalog::SlotTable[catalog::SortIndex[position]].file; }

// One dialog key: what it sorts by.
struct SortChoice {
  char key;
  SortOrder order;
};
constexpr SortChoice kChoices[] = {
    {'1', SortOrder::kName}, {'2', SortOrder::kSize},     {'3', SortOrder::kDate},
    {'4', SortOrder::kVolumeName}, {'5', SortOrder::kUnsorted},
};

// One sorted order and its predicate.
struct OrderPredicate {
  SortOrder order;
  SortPredicate predicate;
};
constexpr OrderPredicate kPredicates[] = {
    {SortOrder::kName, &NameComesAfter},
    {SortOrder::kSize, &SizeComesAfter},
    {SortOrder::kDate, &DateComesAfter},
    {SortOrder::kVolumeName, &VolumeNameComesAfter},
};

constexpr std::string_view kCaption = " Sort by: ";
constexpr std::string_view kMenuLines[] = {
    "1)  Filename           3)  Date",
    "2)  File Size          4)  Vol/Filename",
    "                       5)  Unsorted",
};
constexpr std::string_view kPrompt = " Your choice ";
constexpr std::string_view kSortingNote = " - Sorting...";

// Appends up to the room left in the key.
void AppendToKey(VolumeNameKey& key, std::string_view text) {
  const std::size_t room = static_cast<std::size_t>(kVolumeNameKeyLength - key.length);
  const std::size_t n = std::min(text.size(), room);
  if (n == 0) return;
  std::memcpy(key.chars + key.length, text.data(), n);
  key.length += static_cast<int>(n);
}

// The name of the volume entry of volume v, or "" when v or its first slot is not in the
// catalogue (a damaged record read from a file).
std::string_view VolumeEntryNameOf(int volume) {
  if (volume < 1 || volume > catalog::VolumeCount) return {};
  const int first = catalog::VolumeTable[static_cast<std::size_t>(volume)].firstSlot;
  if (first < 1 || first > catalog::SlotCount) return {};
  const catalog::FileRef entry = catalog::SlotTable[static_cast<std::size_t>(first)].file;
  return entry == nullptr ? std::string_view{} : entry->name.view();
}

// Shell's method over SortIndex positions 1..SlotCount: gaps n div 2 halved down to 1, each
// pass an insertion by exchanges at that gap. The one loop both ShellSort and SortBy run.
template <typename ComesAfter>
long long ShellSortWith(ComesAfter comesAfter) {
  const int n = catalog::SlotCount;
  long long exchanges = 0;
  for (int gap = n / 2; gap > 0; gap /= 2) {
    for (int i = gap + 1; i <= n; ++i) {
      for (int j = i - gap; j > 0 && comesAfter(j, j + gap); j -= gap) {
        std::swap(catalog::SortIndex[j], catalog::SortIndex[j + gap]);
        ++exchanges;
      }
    }
  }
  return exchanges;
}

// An entry's name as a sort key: a copy of its 12 characters at most.
struct NameKey {
  char chars[catalog::kNameLength];
  std::uint8_t length = 0;
  std::string_view view() const { return std::string_view(chars, length); }
};

NameKey NameKeyOf(int slot) {
  NameKey key;
  const std::string_view name = catalog::SlotTable[static_cast<std::size_t>(slot)].file->name.view();
  key.length = static_cast<std::uint8_t>(std::min(name.size(), sizeof key.chars));
  std::memcpy(key.chars, name.data(), key.length);
  return key;
}

// True when SortIndex positions 1..SlotCount all hold slot numbers 1..SlotCount, so a key
// vector by slot can be read through them.
bool SortIndexInRange() {
  const int n = catalog::SlotCount;
  for (int i = 1; i <= n; ++i) {
    const int s = catalog::SortIndex[static_cast<std::size_t>(i)];
    if (s < 1 || s > n) return false;
  }
  return true;
}

// The Shell sort with each slot's key built once, beforehand: `after` on two keys says what the
// order's predicate says on their entries, so the exchanges are exactly the predicate's.
template <typename Key, typename After>
long long SortByKeys(Key (*keyOf)(int slot), After after) {
  const int n = catalog::SlotCount;
  std::vector<Key> keys(static_cast<std::size_t>(n) + 1);
  for (int s = 1; s <= n; ++s) keys[static_cast<std::size_t>(s)] = keyOf(s);
  const auto keyAt = [&](int position) -> const Key& {
    return keys[static_cast<std::size_t>(catalog::SortIndex[static_cast<std::size_t>(position)])];
  };
  return ShellSortWith([&](int a, int b) { return after(keyAt(a), keyAt(b)); });
}

std::int32_t SizeKeyOf(int slot) { return catalog::SlotTable[static_cast<std::size_t>(slot)].file->size.get(); }

std::uint32_t DateKeyOf(int slot) {
  return static_cast<std::uint32_t>(catalog::SlotTable[static_cast<std::size_t>(slot)].file->time.get());
}

// The sorted orders, each by keys built once per sort.
long long SortByKeysOf(SortOrder order) {
  const auto textAfter = [](const auto& a, const auto& b) { return CompareText(a.view(), b.view()) > 0; };
  const auto greater = [](auto a, auto b) { return a > b; };
  switch (order) {
    case SortOrder::kName: return SortByKeys<NameKey>(&NameKeyOf, textAfter);
    case SortOrder::kSize: return SortByKeys<std::int32_t>(&SizeKeyOf, greater);
    case SortOrder::kDate: return SortByKeys<std::uint32_t>(&DateKeyOf, greater);
    case SortOrder::kVolumeName: return SortByKeys<VolumeNameKey>(&BuildVolumeNameKey, textAfter);
    case SortOrder::kUnsorted: break;
  }
  return ShellSort(CurrentPredicate);
}

}  // namespace

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

VolumeNameKey BuildVolumeNameKey(int slot) {
  VolumeNameKey key;
  const FileRec& rec = *catalog::SlotTable[static_cast<std::size_t>(slot)].file;
  AppendToKey(key, VolumeEntryNameOf(rec.volume));
  AppendToKey(key, rec.name.view());
  return key;
}

bool NameComesAfter(int a, int b) { return CompareText(RecordAt(a).name.view(), RecordAt(b).name.view()) > 0; }

bool SizeComesAfter(int a, int b) { return RecordAt(a).size.get() > RecordAt(b).size.get(); }

bool DateComesAfter(int a, int b) {
  return static_cast<std::uint32_t>(RecordAt(a).time.get()) > static_cast<std::uint32_t>(RecordAt(b).time.get());
}

bool VolumeNameComesAfter(int a, int b) {
  const VolumeNameKey keyA = BuildVolumeNameKey(catalog::SortIndex[a]);
  const VolumeNameKey keyB = BuildVolumeNameKey(catalog::SortIndex[b]);
  return CompareText(keyA.view(), keyB.view()) > 0;
}

SortPredicate PredicateOf(SortOrder order) {
  for (const OrderPredicate& entry : kPredicates) {
    if (entry.order == order) return entry.predicate;
  }
  return nullptr;
}

long long ShellSort(SortPredicate comesAfter) { return ShellSortWith(comesAfter); }

long long SortBy(SortOrder order) {
  catalog::SortKind = order;
  const SortPredicate predicate = PredicateOf(order);
  if (predicate == nullptr) {
    catalog::RestoreSlotOrder();
    return 0;
  }
  CurrentPredicate = predicate;
  // A damaged index (never left by this program) is sorted by the predicate itself.
  if (!SortIndexInRange()) return ShellSort(CurrentPredicate);
  return SortByKeysOf(order);
}

void SortCatalog() {
  console::OpenMessageBox(kCaption);
  for (std::string_view line : kMenuLines) {
    crt::WriteText(line);
    crt::EndLine();
  }
  crt::WriteText(kPrompt);

  console::KeySet allowed = console::KeysOf("12345");
  allowed.Add(keys::kEscape);
  std::uint8_t key = 0;
  std::uint8_t extended = 0;
  console::WaitKey(allowed, key, extended);
  crt::WriteChar(key);
  crt::WriteText(kSortingNote);
  crt::Present();  // the note stays in view while the sort runs; the beep says it is done

  for (const SortChoice& choice : kChoices) {
    if (static_cast<std::uint8_t>(choice.key) == key) SortBy(choice.order);
  }
  console::Beep();
}

}  // namespace vexa::browse
