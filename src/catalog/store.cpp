// The in-memory catalogue's state and the operations that create entries, restore slot order,
// estimate the room left and format entry dates.
#include "catalog/store.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vexa::catalog {

// Both tables are set up by the first ClearCatalog (UseLimits at start-up), at the size of the
// profile then in force: nothing is allocated or written before the profile is known.
std::vector<CatalogSlot> SlotTable;
std::array<VolumeRun, kMaxVolumes + 1> VolumeTable;
std::vector<std::int16_t> SortIndex;
SortOrder SortKind = SortOrder::kUnsorted;
int SlotCount = 0;
int CurrentSlot = 0;
int VolumeCount = 0;
int CurrentVolume = 0;
Text<12> CurrentVolumeName;
int DirCounter = 0;
int ChainTail = 0;
bool CatalogSaved = true;
bool DataInMemory = false;

namespace {

// Index = the code in the sort-state file.
constexpr std::array<SortOrder, 5> kSortCodes{SortOrder::kUnsorted, SortOrder::kName, SortOrder::kDate,
                                              SortOrder::kSize, SortOrder::kVolumeName};

bool IsSlotNumber(int slot) { return slot >= 1 && slot <= ActiveLimits().slots; }

// Both tables made anew at the size of the profile in force, every slot absent and SortIndex the
// identity, each written once; whatever they held before is let go.
void SetUpTables(std::size_t size) {
  std::vector<CatalogSlot>(size).swap(SlotTable);
  std::vector<std::int16_t> order(size);
  for (std::size_t i = 0; i < size; ++i) order[i] = static_cast<std::int16_t>(i);
  order.swap(SortIndex);
}

// Every slot absent and SortIndex the identity, writing only what differs: the tables are
// mostly clear already (a fresh start clears them twice), and a write costs more than a look.
void ClearTables() {
  for (CatalogSlot& slot : SlotTable) {
    if (slot.file || slot.dir || slot.comment || slot.extra) slot = CatalogSlot{};
  }
  for (std::size_t i = 0; i < SortIndex.size(); ++i) {
    if (SortIndex[i] != static_cast<std::int16_t>(i)) SortIndex[i] = static_cast<std::int16_t>(i);
  }
}

}  // namespace

int SortCodeOf(SortOrder order) {
  const auto it = std::find(kSortCodes.begin(), kSortCodes.end(), order);
  return it == kSortCodes.end() ? 0 : static_cast<int>(it - kSortCodes.begin());
}

SortOrder SortOrderOfCode(int code) {
  if (code < 0 || code >= static_cast<int>(kSortCodes.size())) return SortOrder::kUnsorted;
  return kSortCodes[static_cast<std::size_t>(code)];
}

void ClearCatalog() {
  ReleaseHeap(CatalogHeapMark);
  VolumeCount = 0;
  CurrentVolume = 0;
  SlotCount = 0;
  CurrentSlot = 0;
  CurrentVolumeName = "";
  const auto size = static_cast<std::size_t>(ActiveLimits().slots) + 1;
  if (SlotTable.size() != size || SortIndex.size() != size) {
    SetUpTables(size);
  } else {
    ClearTables();
  }
  VolumeTable.fill(VolumeRun{});
}

void ResetCatalogState() {
  ReleaseHeap(HeapMark{});
  CatalogHeapMark = MarkHeap();
  ClearCatalog();
  DirCounter = 0;
  ChainTail = 0;
  SortKind = SortOrder::kUnsorted;
  CatalogSaved = true;
  DataInMemory = false;
}

void RestoreSlotOrder() {
  const int n = std::clamp(SlotCount, 0, ActiveLimits().slots);
  for (int i = 1; i <= n; ++i) SortIndex[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  SortKind = SortOrder::kUnsorted;
}

namespace {

// Fills slot CurrentSlot with a new file entry from `found` (its extra left to the caller);
// false when the slot is no fresh one past the used ones or the heap is exhausted.
CatalogSlot* AddFileRecord(int link, DirRef dir, const FoundEntry& found) {
  // Only a fresh slot past the used ones may be filled: anything else would overwrite an entry.
  if (!IsSlotNumber(CurrentSlot) || CurrentSlot <= SlotCount) return nullptr;
  const FileRef rec = NewRecord<FileRec>();
  if (rec == nullptr) return nullptr;
  CatalogSlot& slot = SlotTable[static_cast<std::size_t>(CurrentSlot)];
  slot = CatalogSlot{rec, dir, nullptr, nullptr};
  ChainTail = CurrentSlot;
  if (dir != nullptr) dir->lastSlot = CurrentSlot;
  rec->link = link;
  rec->slot = CurrentSlot;
  rec->name = found.name;
  rec->volume = CurrentVolume;
  rec->time = found.time;
  rec->size = found.size;
  return &slot;
}

}  // namespace

bool AddFileEntry(int link, DirRef dir, const FoundEntry& found) {
  CatalogSlot* slot = AddFileRecord(link, dir, found);
  if (slot != nullptr && found.extra) slot->extra = ExtraRef(*found.extra);
  return slot != nullptr;
}

bool AddFileEntry(int link, DirRef dir, FoundEntry&& found) {
  CatalogSlot* slot = AddFileRecord(link, dir, found);
  if (slot != nullptr && found.extra) slot->extra = ExtraRef(std::move(*found.extra));
  return slot != nullptr;
}

void ReserveEntries(std::size_t entries, std::size_t directories, std::size_t extraTextBytes) {
  ReserveRecords<FileRec>(entries);
  ReserveRecords<DirRec>(directories);
  detail::Extras().Reserve(entries, extraTextBytes);
}

DirectoryEntryResult AddDirectoryEntry(std::string_view path, DirRef& dir, const FoundEntry& found) {
  const Text<kPathLength> cut(path);
  dir = nullptr;
  if (cut.empty()) return DirectoryEntryResult::kRoot;
  if (!IsSlotNumber(CurrentSlot) || CurrentSlot <= SlotCount) return DirectoryEntryResult::kFailed;
  const DirRef rec = NewRecord<DirRec>();
  if (rec == nullptr) return DirectoryEntryResult::kFailed;
  rec->path = cut;
  rec->number = DirCounter + 1;
  FoundEntry entry(DirectoryEntryName().str(), found.time, found.size, found.extra);
  const int savedTail = ChainTail;
  ChainTail = CurrentSlot;
  if (!AddFileEntry(0, rec, std::move(entry))) {
    // No entry without its record and no record without its entry: undo the DirRec.
    FreeRecord(rec);
    ChainTail = savedTail;
    return DirectoryEntryResult::kFailed;
  }
  ++DirCounter;
  dir = rec;
  return DirectoryEntryResult::kMade;
}

bool AddVolumeEntry(std::string_view label, std::int32_t freeKilobytes, std::optional<EntryExtra> extra) {
  if (!IsSlotNumber(CurrentSlot) || CurrentSlot <= SlotCount) return false;
  if (CurrentVolume < 1 || CurrentVolume > ActiveLimits().volumes || CurrentVolume <= VolumeCount) return false;
  const FileRef rec = NewRecord<FileRec>();
  if (rec == nullptr) return false;
  CatalogSlot& slot = SlotTable[static_cast<std::size_t>(CurrentSlot)];
  slot = CatalogSlot{rec, nullptr, nullptr, nullptr};
  if (extra) slot.extra = ExtraRef(std::move(*extra));
  VolumeTable[static_cast<std::size_t>(CurrentVolume)].firstSlot = CurrentSlot;
  rec->slot = CurrentSlot;
  rec->name = VolumeEntryName(label);
  rec->volume = CurrentVolume;
  rec->size = freeKilobytes;
  return true;
}

void CloseVolume() {
  if (CurrentVolume < 1 || CurrentVolume > ActiveLimits().volumes || CurrentSlot < 0 || CurrentSlot > ActiveLimits().slots) return;
  VolumeTable[static_cast<std::size_t>(CurrentVolume)].lastSlot = CurrentSlot;
  VolumeCount = std::max(VolumeCount, CurrentVolume);
  SlotCount = std::max(SlotCount, CurrentSlot);
}

bool InstallLoadedRecord(int slot, const FileRec& stored) {
  if (!IsSlotNumber(slot)) return false;
  const FileRef rec = NewRecord<FileRec>();
  if (rec == nullptr) return false;
  *rec = stored;
  SlotTable[static_cast<std::size_t>(slot)] = CatalogSlot{rec, nullptr, nullptr, nullptr};
  return true;
}

MemoryEstimate EstimateMemory() {
  const std::size_t largest = LargestFreeBlock();
  const int limit = ActiveLimits().slots;
  const auto room = static_cast<std::size_t>(std::clamp(limit - SlotCount, 0, limit));
  return MemoryEstimate{static_cast<int>(std::min(largest / sizeof(FileRec), room)),
                        static_cast<int>(std::min(largest / sizeof(CommentRec), room))};
}

ExtraView ExtraOf(int slot) {
  if (!IsSlotNumber(slot) || slot > SlotCount) return nullptr;
  return SlotTable[static_cast<std::size_t>(slot)].extra.get();
}

bool CatalogHasHostNames() {
  const int n = std::clamp(SlotCount, 0, ActiveLimits().slots);
  for (int s = 1; s <= n; ++s) {
    const ExtraView extra = SlotTable[static_cast<std::size_t>(s)].extra.get();
    if (extra && !extra.hostName().empty()) return true;
  }
  return false;
}

std::string FormatPackedDate(std::int32_t time) {
  const std::uint32_t date = static_cast<std::uint32_t>(time) >> 16;
  const unsigned year = 1980 + ((date >> 9) & 0x7Fu);
  const unsigned month = (date >> 5) & 0x0Fu;
  const unsigned day = date & 0x1Fu;
  char text[9];
  std::snprintf(text, sizeof text, "%02u/%02u/%02u", month, day, year % 100);
  return text;
}

std::string FormatFileDate(int slot) {
  if (!IsSlotNumber(slot) || SlotTable[static_cast<std::size_t>(slot)].file == nullptr) return std::string(8, ' ');
  return FormatPackedDate(SlotTable[static_cast<std::size_t>(slot)].file->time);
}

}  // namespace vexa::catalog
