// Catalogue helpers for tests: reset, volumes appended through the store's own entry
// operations in the walk's order, comments, and the slot dump printed on failures.
#include "support/catalog_fixture.h"

#include <sstream>

#include "catalog/invariants.h"
#include "catalog/record_heap.h"

namespace vexa::support {
namespace {

using namespace vexa::catalog;

catalog::FoundEntry Found(const FileSpec& file) { return catalog::FoundEntry{file.name, file.time, file.size}; }

// The next slot for an entry, as the walk takes it; false at the slot limit.
bool TakeSlot() {
  // The limit is tested before the step, so a refusal leaves CurrentSlot as it was and the caller
  // has nothing to give back.
  if (CurrentSlot >= ActiveLimits().slots) return false;
  ++CurrentSlot;
  return true;
}

// The files of one directory, chained from ChainTail. False (slot given back) on failure.
bool AddFiles(const std::vector<FileSpec>& files, DirRef dir) {
  for (const FileSpec& file : files) {
    if (!TakeSlot()) return false;
    if (!AddFileEntry(ChainTail, dir, Found(file))) {
      // TakeSlot has already counted this slot, so a failed entry must step back, or CurrentSlot
      // would count a slot that has no entry.
      --CurrentSlot;
      return false;
    }
  }
  return true;
}

// The root files, then each directory's entry and files. False at the first failure.
bool AddTree(const VolumeSpec& volume) {
  // The first root file has to link to 0, so the tail left by the previous volume is dropped. The
  // directories below do not reset it again here.
  ChainTail = 0;
  if (!AddFiles(volume.rootFiles, nullptr)) return false;
  for (const DirSpec& layout : volume.dirs) {
    if (!TakeSlot()) return false;
    DirRef dir;
    // Every result other than kMade ends the volume, and the slot taken for the entry is given
    // back.
    if (AddDirectoryEntry(layout.path, dir, catalog::FoundEntry{}) != DirectoryEntryResult::kMade) {
      --CurrentSlot;
      return false;
    }
    if (!AddFiles(layout.files, dir)) return false;
  }
  return true;
}

const char* KindName(const FileRec& rec) {
  switch (KindOf(rec)) {
    case EntryKind::kVolume:
      return "VOL";
    case EntryKind::kDirectory:
      return "DIR";
    case EntryKind::kFile:
      break;
  }
  return "FILE";
}

}  // namespace

void ResetCatalogForTest() {
  UseLimits(LimitsProfile::kClassic);
  ResetHeapState();
  ResetCatalogState();
}

std::int32_t PackDateTime(int year, int month, int day, int hour, int minute, int second) {
  // The date goes into the upper 16 bits, so packed values compare in time order as plain
  // integers. For 1990-01-01 this gives (10 << 9) | (1 << 5) | 1 = 1421h, packed as 14210000h.
  // Years from 2044 on set the sign bit. The parts are not checked or masked.
  const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const auto time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return static_cast<std::int32_t>((date << 16) | time);
}

// Each draw from `next` happens in a fixed order: the root names, then for each directory its file
// count and its names. A generator started from the same seed therefore gives the same volume
// again.
VolumeSpec TwinVolume(const char* label, int rootFiles, const std::vector<const char*>& dirs,
                      const std::function<std::uint32_t(std::uint32_t)>& next) {
  static const char* const kNames[] = {"A", "B", "C.TXT"};
  VolumeSpec volume{label, 0, {}, {}};
  for (int f = 0; f < rootFiles; ++f) volume.rootFiles.push_back({kNames[next(3)], 0, 0});
  for (const char* path : dirs) {
    DirSpec dir{path, {}};
    // The count is drawn once, in the loop's initializer. Drawing it in the condition would take a
    // new number on every pass.
    for (int f = 0, n = static_cast<int>(next(5)); f < n; ++f) dir.files.push_back({kNames[next(3)], 0, 0});
    volume.dirs.push_back(dir);
  }
  return volume;
}

bool AddTestVolume(const VolumeSpec& volume) {
  // Both limits are tested before either counter moves, so a full store is left unchanged.
  if (CurrentVolume >= kMaxVolumes || CurrentSlot >= ActiveLimits().slots) return false;
  ++CurrentVolume;
  ++CurrentSlot;
  if (!AddVolumeEntry(volume.label, volume.freeKilobytes)) {
    --CurrentVolume;
    --CurrentSlot;
    return false;
  }
  // The result is kept rather than returned at once, because a volume that was cut short still has
  // to be closed and put in slot order.
  const bool complete = AddTree(volume);
  CloseVolume();
  RestoreSlotOrder();
  CatalogSaved = false;
  DataInMemory = true;
  return complete;
}

bool AttachTestComment(int slot, const std::string& text) {
  if (slot < 1 || slot > SlotCount) return false;
  // The record is made before the slot is touched, so a null result leaves the slot as it was. A
  // comment already in the slot is replaced.
  CommentRef comment = NewRecord<CommentRec>();
  if (comment == nullptr) return false;
  comment->text = text;
  comment->slot = slot;
  SlotTable[static_cast<std::size_t>(slot)].comment = comment;
  return true;
}

std::string DumpCatalog() {
  std::ostringstream out;
  out << "SlotCount " << SlotCount << ", CurrentSlot " << CurrentSlot << ", VolumeCount " << VolumeCount
      << ", CurrentVolume " << CurrentVolume << "\n";
  // The dump is printed when the state may be wrong, so the loops are bounded by the limits as
  // well as by the counts.
  for (int v = 1; v <= VolumeCount && v <= kMaxVolumes; ++v) {
    out << "  volume " << v << ": " << VolumeTable[static_cast<std::size_t>(v)].firstSlot << ".."
        << VolumeTable[static_cast<std::size_t>(v)].lastSlot << "\n";
  }
  for (int s = 1; s <= SlotCount && s <= ActiveLimits().slots; ++s) {
    const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
    out << "  " << s << ": ";
    if (slot.file == nullptr) {
      out << "(empty)\n";
      continue;
    }
    const FileRec& rec = *slot.file;
    const std::string name = KindOf(rec) == EntryKind::kFile ? rec.name.str() : VolumeLabelOf(rec);
    out << KindName(rec) << " '" << name << "' link " << rec.link << " slot " << rec.slot << " vol " << rec.volume;
    if (slot.dir != nullptr) out << " dir '" << slot.dir->path.str() << "' last " << slot.dir->lastSlot;
    if (slot.comment != nullptr) out << " comment '" << slot.comment->text.str() << "'";
    out << "\n";
  }
  return out.str();
}

::testing::AssertionResult CatalogIsSound() {
  const std::vector<std::string> violations = CheckCatalogAtRest();
  if (violations.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << JoinViolations(violations) << DumpCatalog();
}

}  // namespace vexa::support
