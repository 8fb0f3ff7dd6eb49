// Cataloguing a volume: the command frame, the search for a catalogued volume of the same
// label, opening a new volume, and the update that rebuilds a volume's run of slots in place.
#include "scan/catalog_volume.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string_view>
#include <vector>

#include "catalog/record_heap.h"
#include "catalog/records.h"
#include "catalog/store.h"
#include "console/errors.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "console/text.h"
#include "platform/console.h"
#include "platform/dos_drives.h"
#include "platform/termination.h"
#include "scan/directory_walk.h"
#include "scan/dropped_comments.h"
#include "scan/entry_identity.h"
#include "scan/volume_labels.h"
#include "settings/settings.h"

namespace vexa::scan {

std::string SavedScanDirectory;

void ResetScanState() { SavedScanDirectory.clear(); }

namespace {

using catalog::CatalogSlot;
using catalog::SlotTable;
using catalog::VolumeTable;

constexpr int kReadPauseMs = 1000;
// The error box's last row after an update refused for too many subdirectories.
constexpr std::string_view kVolumeKeptLine = " The catalogued volume was kept as it was.";
constexpr int kErrorBoxLastRow = 4;
// Before the update question, when the catalogued volume of that label knows another UUID.
constexpr std::string_view kAnotherDiskLine = "Looks like a different disk: another UUID.";

CatalogSlot& Slot(int slot) { return SlotTable[static_cast<std::size_t>(slot)]; }
catalog::VolumeRun& Run(int volume) { return VolumeTable[static_cast<std::size_t>(volume)]; }

void WriteLine(std::string_view text) {
  crt::WriteText(text);
  crt::EndLine();
}

// The too-many-subdirectories box; `keptLine` (when not empty) stands on the box's last row,
// below the key prompt.
void ShowTooManyDirectories(std::string_view keptLine = {}) {
  console::OpenErrorBox();
  WriteLine("Too Many Nested Sub-Directories to catalog.");
  WriteLine(" There may be a problem with this disk.");
  if (!keptLine.empty()) {
    const int promptRow = crt::CursorRow();
    crt::MoveCursor(1, kErrorBoxLastRow);
    crt::WriteText(keptLine);
    crt::MoveCursor(1, promptRow);
  }
  console::PressAnyKey();
}

void WaitForAnyKey() {
  std::uint8_t key = 0;
  std::uint8_t extended = 0;
  console::WaitKey(console::kAnyKey, key, extended);
}

// The line that names what the walk could not read, at most `width` columns: " Could not read
// \SRC\SECRET", with " and N more" when there were others; a path too long keeps its end.
std::string UnreadLine(const std::vector<std::string>& unread, std::size_t width) {
  constexpr std::string_view kLead = " Could not read ";
  constexpr std::string_view kCut = "...";
  const std::string more = unread.size() > 1 ? " and " + std::to_string(unread.size() - 1) + " more" : "";
  const std::size_t fixed = kLead.size() + kCut.size() + more.size();
  const std::size_t kept = width > fixed ? width - fixed : 1;  // characters of a cut path's end
  std::string path = unread.front();
  if (path.size() > kept + kCut.size()) path = std::string(kCut) + path.substr(path.size() - kept);
  return std::string(kLead) + path + more;
}

// After a walk that could not read everything: the line at the cursor's row of the message
// box, the line then ended. Nothing at all when everything was read, so the screen is as before.
bool WriteUnreadEntries() {
  if (UnreadEntries.empty()) return false;
  const crt::WindowRect window = crt::CurrentWindow();
  WriteLine(UnreadLine(UnreadEntries, static_cast<std::size_t>(window.right - window.left)));
  return true;
}

// The first volume whose entry is the marker followed by CurrentVolumeName, byte for byte
// (trailing blanks included); 0 when there is none.
int FindCataloguedVolume() {
  std::string wanted(1, catalog::kVolumeMarker);
  wanted += catalog::CurrentVolumeName.view();
  for (int v = 1; v <= catalog::VolumeCount; ++v) {
    const catalog::FileRef entry = Slot(Run(v).firstSlot).file;
    if (entry != nullptr && entry->name.view() == wanted) return v;
  }
  return 0;
}

// The volume limit's text, written at the cursor and left on the screen until a key is pressed.
void RefuseVolume() {
  WriteLine("Have Exceeded Maximum # of volumes.  Cannot catalog this disk.");
  WaitForAnyKey();
}

// Opens volume VolumeCount + 1 with its entry in the next slot. False when no volume was opened
// (the user has been told why) and the catalogue is unchanged.
bool OpenNewVolume() {
  if (catalog::VolumeCount >= catalog::ActiveLimits().volumes) {
    RefuseVolume();
    return false;
  }
  if (catalog::SlotCount >= catalog::ActiveLimits().slots) {
    console::ShowIndexError();  // no slot for the volume entry
    return false;
  }
  catalog::CurrentVolume = catalog::VolumeCount + 1;
  catalog::CurrentSlot = catalog::SlotCount + 1;
  if (!catalog::AddVolumeEntry(catalog::CurrentVolumeName.view(), FreeKilobytes(), CurrentVolumeExtra())) {
    --catalog::CurrentVolume;
    --catalog::CurrentSlot;
    return false;
  }
  return true;
}

// The directory path an entry is matched by: its DirRec's path, or "" in the root.
std::string_view PathOf(const CatalogSlot& slot) {
  return slot.dir != nullptr ? slot.dir->path.view() : std::string_view();
}

// The comments still held by old entries first..last once the rest have been carried over: the
// ones the fresh reading has no entry for, with the volume's label and each entry's old path.
std::vector<DroppedComment> DroppedComments(int volumeSlot, int first, int last) {
  const std::string label = catalog::VolumeLabelOf(*Slot(volumeSlot).file);
  std::vector<DroppedComment> dropped;
  for (int i = first; i <= last; ++i) {
    const CatalogSlot& old = Slot(i);
    if (old.comment == nullptr) continue;
    dropped.push_back({label, OldEntryPath(PathOf(old), old.file->name.view()), old.comment->text.str()});
  }
  return dropped;
}

// Frees the records of slots first..last; each DirRec once, with its directory's own entry.
void FreeEntries(int first, int last) {
  for (int i = first; i <= last; ++i) {
    CatalogSlot& slot = Slot(i);
    if (slot.dir != nullptr && slot.file->link == 0) catalog::FreeRecord(slot.dir);
    catalog::FreeRecord(slot.file);
    catalog::FreeRecord(slot.comment);
    slot = CatalogSlot{};
  }
}

// The entries now in slots first..last have moved by delta: their slot fields become the slot
// that holds them, a non-zero link moves by delta, and so does the lastSlot of the DirRec of a
// directory's own entry (each chain has exactly one, so every DirRec moves once).
void RenumberEntries(int first, int last, int delta) {
  for (int k = first; k <= last; ++k) {
    CatalogSlot& slot = Slot(k);
    slot.file->slot = k;
    if (slot.file->link != 0) {
      slot.file->link += delta;
    } else if (slot.dir != nullptr) {
      slot.dir->lastSlot += delta;
    }
    if (slot.comment != nullptr) slot.comment->slot = k;
  }
}

// Puts the fresh entries (walk slots top+1..top+freshCount) right after the volume entry in
// `first` and the later volumes' entries (last+1..top) after them, without using any slot above
// the highest one in use. The fresh references are taken out before their slots are reused.
void RearrangeSlots(int first, int last, int top, int freshCount) {
  const int delta = freshCount - (last - first);
  std::vector<CatalogSlot> fresh(std::make_move_iterator(SlotTable.begin() + top + 1),
                                 std::make_move_iterator(SlotTable.begin() + top + 1 + freshCount));
  if (delta > 0) {
    for (int k = top; k > last; --k) Slot(k + delta) = std::move(Slot(k));  // highest first
  } else if (delta < 0) {
    for (int k = last + 1; k <= top; ++k) Slot(k + delta) = std::move(Slot(k));  // lowest first
  }
  std::move(fresh.begin(), fresh.end(), SlotTable.begin() + first + 1);
  // Every slot above the new end that the update used is left empty.
  for (int k = top + delta + 1; k <= top + freshCount; ++k) Slot(k) = CatalogSlot{};
}

// Where an update's old entries wait while the disk is read again: slots first..last.
struct OldEntries {
  int first = 0;
  int last = 0;
};

// The classic profile reads the fresh entries after the last slot in use, beside the old ones,
// as the classic program does. The large profile moves the old entries of `volume` into room
// above the slot limit and the later volumes down into their slots, so that the fresh reading
// needs no more slots than the updated catalogue will hold: any volume can be updated. The
// moved entries keep their records' slot numbers (they are only read, then freed or put back).
OldEntries SetOldEntriesAside(int volume) {
  const int first = Run(volume).firstSlot;
  const int last = Run(volume).lastSlot;
  const int count = last - first;
  if (catalog::ActiveLimits().profile == catalog::LimitsProfile::kClassic || count == 0) return {first + 1, last};
  const int top = catalog::SlotCount;
  const int room = catalog::ActiveLimits().slots + 1;
  SlotTable.resize(static_cast<std::size_t>(room + count));
  std::move(SlotTable.begin() + first + 1, SlotTable.begin() + last + 1, SlotTable.begin() + room);
  for (int k = last + 1; k <= top; ++k) Slot(k - count) = std::move(Slot(k));  // lowest first
  for (int k = top - count + 1; k <= top; ++k) Slot(k) = CatalogSlot{};
  RenumberEntries(first + 1, top - count, -count);
  for (int w = volume + 1; w <= catalog::VolumeCount; ++w) {
    Run(w).firstSlot -= count;
    Run(w).lastSlot -= count;
  }
  Run(volume).lastSlot = first;
  catalog::SlotCount = top - count;
  return {room, room + count - 1};
}

// Gives the room above the slot limit back, once nothing lies there.
void DropRoomAside() {
  const auto size = static_cast<std::size_t>(catalog::ActiveLimits().slots) + 1;
  if (SlotTable.size() == size) return;
  SlotTable.resize(size);
  SlotTable.shrink_to_fit();
}

// Undoes SetOldEntriesAside: the catalogue is as it was before it, slot for slot.
void PutOldEntriesBack(int volume, OldEntries old) {
  const int first = Run(volume).firstSlot;
  if (old.first == first + 1) return;  // they never moved
  const int count = old.last - old.first + 1;
  const int top = catalog::SlotCount;
  for (int k = top; k > first; --k) Slot(k + count) = std::move(Slot(k));  // highest first
  RenumberEntries(first + count + 1, top + count, count);
  std::move(SlotTable.begin() + old.first, SlotTable.begin() + old.last + 1, SlotTable.begin() + first + 1);
  for (int w = volume + 1; w <= catalog::VolumeCount; ++w) {
    Run(w).firstSlot += count;
    Run(w).lastSlot += count;
  }
  Run(volume).lastSlot = first + count;
  catalog::SlotCount = catalog::CurrentSlot = top + count;
  DropRoomAside();
}

// The volume just opened, with what its walk read, goes again: the catalogue is as it was before
// the command, its saved flag too.
void DropNewVolume(bool savedBefore) {
  FreeEntries(catalog::SlotCount + 1, catalog::CurrentSlot);
  Run(catalog::CurrentVolume) = catalog::VolumeRun{};
  catalog::CurrentSlot = catalog::SlotCount;
  catalog::CurrentVolume = catalog::VolumeCount;
  catalog::CatalogSaved = savedBefore;
  catalog::RestoreSlotOrder();
}

}  // namespace

std::int32_t FreeKilobytes() {
  const std::int64_t bytes = dos::DiskFree(0);
  if (bytes <= 0) return 0;
  return static_cast<std::int32_t>(std::min<std::int64_t>(bytes / 1024, std::numeric_limits<std::int32_t>::max()));
}

void UpdateVolume(int volume) {
  // The ending signals wait for the update to be over; a walk told to end changes nothing.
  const platform::HoldSignals hold;
  const int first = Run(volume).firstSlot;
  const bool savedBefore = catalog::CatalogSaved;
  catalog::CatalogSaved = false;
  catalog::RestoreSlotOrder();
  const int savedVolume = catalog::CurrentVolume;
  const OldEntries old = SetOldEntriesAside(volume);
  const int last = Run(volume).lastSlot;  // the old entries' last slot, or `first` once set aside
  const int top = catalog::SlotCount;
  catalog::CurrentVolume = volume;
  catalog::CurrentSlot = top;
  catalog::ChainTail = 0;
  DirectoryLimitReached = false;
  const std::int32_t oldFreeSpace = Slot(first).file->size;
  Slot(first).file->size = FreeKilobytes();
  ReadDirectoryTree(KeptNamesOfRun(old.first, old.last));
  const bool abandoned = platform::TerminationRequested();
  if (DirectoryLimitReached && !abandoned) ShowTooManyDirectories(kVolumeKeptLine);
  if (abandoned || WalkCutShort || DirectoryLimitReached) {
    // The fresh reading is incomplete (the slots or the heap ran out, or the disk has more
    // subdirectories than a volume may hold, and the user has been told, or the program is
    // told to end): replacing the volume with it would lose entries and their comments, so
    // the volume stays exactly as it was.
    FreeEntries(top + 1, catalog::CurrentSlot);
    Slot(first).file->size = oldFreeSpace;
    catalog::CurrentSlot = top;
    PutOldEntriesBack(volume, old);
    catalog::CurrentVolume = savedVolume;
    catalog::RestoreSlotOrder();
    if (abandoned) catalog::CatalogSaved = savedBefore;
    return;
  }
  const int freshCount = catalog::CurrentSlot - top;
  const int delta = freshCount - (last - first);
  Slot(first).extra = catalog::ExtraRef(CurrentVolumeExtra());
  CarryComments(old.first, old.last, top + 1, top + freshCount);
  const std::vector<DroppedComment> dropped = DroppedComments(first, old.first, old.last);
  FreeEntries(old.first, old.last);
  DropRoomAside();
  RearrangeSlots(first, last, top, freshCount);
  for (int w = volume + 1; w <= catalog::VolumeCount; ++w) {
    Run(w).firstSlot += delta;
    Run(w).lastSlot += delta;
  }
  Run(volume).lastSlot = first + freshCount;
  RenumberEntries(first + 1, first + freshCount, -(top - first));
  if (delta != 0) RenumberEntries(first + freshCount + 1, top + delta, delta);
  catalog::SlotCount = top + delta;
  catalog::CurrentSlot = top + delta;
  catalog::CurrentVolume = savedVolume;
  catalog::RestoreSlotOrder();
  const bool told = WriteUnreadEntries();
  if (!dropped.empty()) {
    KeepDroppedComments(dropped);
  } else if (told) {
    WaitForAnyKey();
  }
}

bool PrepareVolume() {
  const int match = FindCataloguedVolume();
  if (match == 0) return !OpenNewVolume();
  console::MessageBoxOpen = false;
  console::OpenMessageBox("Update");
  WriteLine("Volume: " + catalog::CurrentVolumeName.str());
  if (LooksLikeAnotherDisk(match)) WriteLine(kAnotherDiskLine);
  crt::WriteText("Disk is already cataloged. Update? (Y/N) ");
  std::uint8_t key = 0;
  std::uint8_t extended = 0;
  console::WaitKey(console::KeysOf("NYny"), key, extended);
  key = console::UpperCase(key);
  crt::WriteChar(key);
  crt::EndLine();
  if (key == 'Y') UpdateVolume(match);
  return true;
}

void CatalogVolume() {
  dos::ResetDisk();  // the disk in the drive may be another one, or changed since its last listing
  console::SelectDrive(settings::config.ReadDrive);
  SavedScanDirectory = dos::CurrentDirectory(0);
  if (console::IoFailed()) return;
  dos::ChangeDirectory("\\");
  if (console::IoFailed()) return;
  bool ok = false;
  NameVolume(true, ok);
  if (!ok || PrepareVolume()) return;
  console::OpenMessageBox("Catalog Disk");
  crt::WriteText(" Reading vol - " + catalog::CurrentVolumeName.str() + "...");
  crt::ClearToEndOfLine();
  // The ending signals wait for the command to be over; a walk told to end adds nothing.
  const platform::HoldSignals hold;
  const bool savedBefore = catalog::CatalogSaved;
  catalog::CatalogSaved = false;
  catalog::RestoreSlotOrder();
  catalog::ChainTail = 0;
  DirectoryLimitReached = false;
  ReadDirectoryTree();
  if (platform::TerminationRequested()) {
    DropNewVolume(savedBefore);
    return;
  }
  crt::Pause(kReadPauseMs);
  if (DirectoryLimitReached) ShowTooManyDirectories();
  if (!UnreadEntries.empty()) {
    crt::EndLine();
    WriteUnreadEntries();
    WaitForAnyKey();
  }
  catalog::CloseVolume();
  catalog::RestoreSlotOrder();  // again: the new slots need their sort positions too
  dos::ChangeDirectory(SavedScanDirectory);
  if (console::IoFailed()) return;
  catalog::DataInMemory = true;
}

}  // namespace vexa::scan
