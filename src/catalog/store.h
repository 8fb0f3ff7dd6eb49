// The in-memory catalogue: the slot table, volume table and sort index with their counters and
// flags, the operations that create entries, slot order, the memory estimate and entry dates.
#pragma once

#include <array>
#include <cstdint>
#include <vector>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "catalog/entry_extra.h"
#include "catalog/limits.h"
#include "catalog/record_heap.h"
#include "catalog/records.h"
#include "catalog/text_field.h"

namespace vexa::catalog {

// One slot. The three record references are handles into the record heap's pools (null =
// absent). The file and comment belong to this slot alone; the DirRec is shared by the slots of
// one directory chain and is freed with the chain's directory entry (link 0, dir present), never
// once per member. The extra lives outside the heap and goes wherever the slot goes.
struct CatalogSlot {
  FileRef file;        // the entry; present in every used slot
  DirRef dir;          // absent for entries of the root and for volume entries
  CommentRef comment;  // absent when the entry has no comment
  ExtraRef extra;      // what the host gave beyond the records; absent when unknown
};

// The run of slots of one volume: its volume entry, then its other entries.
struct VolumeRun {
  int firstSlot = 0;  // the volume entry
  int lastSlot = 0;
};

// The order the SortIndex is in; the letter is what the status panel shows.
enum class SortOrder : char {
  kUnsorted = 'U',  // slot order
  kName = 'N',
  kDate = 'D',
  kSize = 'S',
  kVolumeName = 'V',  // volume label, then name
};

// The code of an order in the sort-state file (U 0, N 1, D 2, S 3, V 4), and back; any other
// code reads as kUnsorted.
int SortCodeOf(SortOrder order);
SortOrder SortOrderOfCode(int code);

// ---- Program-wide state ------------------------------------------------------------------
// Changed only by the operations below, by loading (InstallLoadedRecord and the counts), by
// cataloguing/updating and deleting volumes (slot moves), by comment editing and volume
// renaming (records of used slots), and by sorting (SortIndex, SortKind). Between commands the
// checker of catalog/invariants.h holds.

// Slots 0..the profile's slot limit (catalog/limits.h; UseLimits sizes it); slots 1..SlotCount
// are used, every other slot has all three references absent.
extern std::vector<CatalogSlot> SlotTable;
// Volumes 0..250; entries 1..VolumeCount are meaningful, the rest are never read.
extern std::array<VolumeRun, kMaxVolumes + 1> VolumeTable;
// Positions 1..SlotCount hold each used slot once, in display order. Position 0 is unused in
// memory (the sort-state file carries the sort code there). Sized as SlotTable.
extern std::vector<std::int16_t> SortIndex;
// The order SortIndex is in; set by sorting, by loading the sort state and RestoreSlotOrder.
extern SortOrder SortKind;

extern int SlotCount;      // used slots, also the highest used slot (0..the slot limit)
extern int CurrentSlot;    // the slot most recently filled while cataloguing; = SlotCount between commands
extern int VolumeCount;    // volumes (0..250)
extern int CurrentVolume;  // the volume being catalogued; = VolumeCount between commands
// The label of the volume being catalogued or last named (up to 11 characters).
extern Text<12> CurrentVolumeName;
extern int DirCounter;  // DirRecs made since start-up; the number of the newest one
extern int ChainTail;   // while a directory is read: the slot of its newest entry (the next link)
// True when nothing changed since start-up or the last save. Cleared by cataloguing, updating,
// deleting, comment moves and edits and volume renames; set by a save and by the exit question.
extern bool CatalogSaved;
// Set by a load and by cataloguing a new volume; cleared by a save and at start-up. While set,
// a load asks before discarding the catalogue.
extern bool DataInMemory;

// What the directory search reports of one entry, as the walk hands it to the store.
struct FoundEntry {
  FoundEntry() = default;
  FoundEntry(std::string foundName, std::int32_t foundTime = 0, std::int32_t foundSize = 0,
             std::optional<EntryExtra> foundExtra = {})
      : name(std::move(foundName)), time(foundTime), size(foundSize), extra(std::move(foundExtra)) {}

  std::string name;       // up to 12 characters (longer is cut); "NAME.EXT"
  std::int32_t time = 0;  // packed DOS date and time
  std::int32_t size = 0;  // bytes
  std::optional<EntryExtra> extra;  // what the host gave beyond that; none when unknown
};

// ---- Operations ---------------------------------------------------------------------------

// Empties the catalogue: counts 0, CurrentVolumeName empty, every slot's references and extra
// absent, SortIndex[i] = i for 1..the slot limit, VolumeTable entries 0. Records above CatalogHeapMark are
// given back first, so no reference to a live or released record survives. Tables not of the
// size of the profile in force (before the first call, after UseLimits) are made anew at it.
// Leaves DirCounter, SortKind and the two flags alone.
void ClearCatalog();

// Everything back to the start-up state, for tests and a fresh start: the whole heap freed,
// CatalogHeapMark taken anew, ClearCatalog, DirCounter 0, ChainTail 0, SortKind "U",
// CatalogSaved true, DataInMemory false. The heap budget and failure routine stay.
void ResetCatalogState();

// SortIndex[i] = i for i = 1..SlotCount; SortKind "U".
void RestoreSlotOrder();

// Fills slot CurrentSlot with a new file entry: link as given, dir as given (nullptr for the
// root), the found entry's name, time and size, volume CurrentVolume, slot CurrentSlot; no
// comment; the found entry's extra, if any. ChainTail becomes CurrentSlot, and a present dir's
// lastSlot too. The caller has advanced CurrentSlot past SlotCount (a new slot) and checked the
// slot limit; when CurrentSlot is not such a slot, or the heap is exhausted (the failure routine
// has run), the result is false and nothing has changed: the caller gives the slot back.
bool AddFileEntry(int link, DirRef dir, const FoundEntry& found);
// The same, taking the entry's extra over instead of copying it (the walk's entries, made once).
bool AddFileEntry(int link, DirRef dir, FoundEntry&& found);

// Makes room, before a walk makes them, for `entries` more entries of which `directories` are
// directory entries, and for `extraTextBytes` more bytes of their extras' texts, each store
// grown once rather than doubled on the way. Changes nothing else (the heap budget included).
void ReserveEntries(std::size_t entries, std::size_t directories, std::size_t extraTextBytes);

enum class DirectoryEntryResult {
  kMade,    // dir is the new DirRec; its directory entry fills slot CurrentSlot
  kRoot,    // empty path: dir is null and no entry was made (give the slot back)
  kFailed,  // no room (heap or slot): dir is null and nothing changed (give the slot back)
};

// Makes a directory's DirRec (path cut to 40, number = DirCounter after its increment,
// lastSlot this slot) and its directory entry in slot CurrentSlot: link 0, name the directory
// marker, time, size and extra from found (whose own name is not used). ChainTail = CurrentSlot.
DirectoryEntryResult AddDirectoryEntry(std::string_view path, DirRef& dir, const FoundEntry& found);

// Opens a volume's run: slot CurrentSlot gets the volume entry (link 0, slot, name = marker +
// label padded to 11, volume CurrentVolume, time 0, size = free kilobytes; no dir, no comment;
// `extra` when given) and VolumeTable[CurrentVolume].firstSlot = CurrentSlot. The caller has
// advanced CurrentVolume and CurrentSlot (limits checked). False, with nothing changed, when
// either is not a fresh number or the heap is exhausted (the failure routine has run): the
// caller takes both back.
bool AddVolumeEntry(std::string_view label, std::int32_t freeKilobytes, std::optional<EntryExtra> extra = {});

// A volume has been read: VolumeTable[CurrentVolume].lastSlot = CurrentSlot; VolumeCount and
// SlotCount are raised to CurrentVolume and CurrentSlot when these are higher. Does nothing
// when CurrentVolume or CurrentSlot is out of range.
void CloseVolume();

// Loading: slot `slot` (1..the slot limit) gets a new FileRec holding exactly the stored record, with dir,
// comment and extra absent (whatever the slot held before is dropped, not freed: a load releases
// the heap first). False when the slot is out of range or the heap is exhausted.
bool InstallLoadedRecord(int slot, const FileRec& stored);

// Room left, for the status panel: records of each size that fit in the largest free block,
// each capped at the slot limit - SlotCount.
struct MemoryEstimate {
  int files = 0;
  int comments = 0;
};
MemoryEstimate EstimateMemory();

// The extra of a used slot, or null (unknown, or no such slot).
ExtraView ExtraOf(int slot);

// True when some used slot knows its entry's host name: what the host gave is in memory
// (entries read in this run, or a catalogue loaded with what it held beyond its records).
bool CatalogHasHostNames();

// The date of a packed DOS date-time as MM/DD/YY (two digits each, the year's last two digits:
// 1980..2107 all show). Month and day show as packed, even 00 or 13..15.
std::string FormatPackedDate(std::int32_t time);

// FormatPackedDate of the slot's FileRec time; 8 blanks for a slot without a record.
std::string FormatFileDate(int slot);

}  // namespace vexa::catalog
