// The cataloguing fixture: a temporary disk mapped as drive B, a fresh catalogue and settings,
// and the slot snapshot the tests compare catalogues with.
#include "support/scan_fixture.h"

#include <filesystem>
#include <sstream>

#include "catalog/records.h"
#include "catalog/store.h"
#include "scan/catalog_volume.h"
#include "platform/dos.h"
#include "scan/directory_walk.h"
#include "settings/settings.h"
#include "support/catalog_fixture.h"

namespace vexa::support {

// Turns the global catalogue into comparable rows and stages the disk that a scan reads. SetUp
// resets the shared catalogue, settings and scan state, makes the directories behind drives B and
// C, and only then builds the host over them. MakeDisk and LabelDisk fill drive B, and ClearDisk
// empties it and renews the host. SnapshotCatalog gives one row per slot, "<EMPTY>" ones included,
// so rows[i] describes slot i + 1, and FormatRows prints the rows when a comparison fails.
std::vector<SlotRow> SnapshotCatalog() {
  using namespace vexa::catalog;
  std::vector<SlotRow> rows;
  for (int s = 1; s <= SlotCount; ++s) {
    const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
    SlotRow row;
    row.slot = s;
    if (slot.file == nullptr) {
      row.name = "<EMPTY>";
      rows.push_back(row);
      continue;
    }
    if (slot.file->slot != s) row.slot = -slot.file->slot;  // a wrong slot field shows as negative
    switch (KindOf(*slot.file)) {
      case EntryKind::kVolume:
        row.name = "<VOL>" + VolumeLabelOf(*slot.file);
        break;
      case EntryKind::kDirectory:
        row.name = "<DIR>";
        break;
      case EntryKind::kFile:
        row.name = slot.file->name.str();
        break;
    }
    row.link = slot.file->link;
    row.volume = slot.file->volume;
    row.dir = slot.dir != nullptr ? slot.dir->path.str() : "-";
    row.dirLast = slot.dir != nullptr ? static_cast<int>(slot.dir->lastSlot) : 0;
    if (slot.comment != nullptr) {
      row.comment = slot.comment->text.str();
      // A comment record that names another slot changes the text, so the row comparison fails on
      // it: "abc" held by slot 4 but naming slot 9 reads "abc (slot 9)".
      if (slot.comment->slot != s) row.comment += " (slot " + std::to_string(slot.comment->slot) + ")";
    }
    rows.push_back(row);
  }
  return rows;
}

std::string FormatRows(const std::vector<SlotRow>& rows) {
  std::ostringstream out;
  for (const SlotRow& row : rows) {
    out << "  " << row.slot << ": " << row.name << " link " << row.link << " vol " << row.volume << " dir " << row.dir;
    if (row.dirLast != 0) out << " last " << row.dirLast;
    if (!row.comment.empty()) out << " comment '" << row.comment << "'";
    out << "\n";
  }
  return out.str();
}

void PrintTo(const SlotRow& row, std::ostream* out) { *out << FormatRows({row}); }

void ScanTest::SetUp() {
  ScreenTest::SetUp();
  ResetCatalogForTest();
  settings::ResetSettingsState();  // the scan drive is B
  dos::StartupDrive = 'C';
  dos::StartupDirectory = "C:\\";
  scan::ResetWalkState();
  scan::ResetScanState();
  tree.MakeDir("disk");
  tree.MakeDir("c");
  MakeHost();
}

void ScanTest::TearDown() {
  host.reset();
  ResetCatalogForTest();
  ScreenTest::TearDown();
}

void ScanTest::MakeHost() {
  // The old host must be gone before the next is constructed. Assigning the new one directly would
  // have both alive at once, with the old one's destructor running last.
  host.reset();
  dos::HostOptions options = tree.Options("B=" + DiskPath() + ";C=" + tree.Path("c"), tree.Path("c"));
  options.fixedDate = kScanDate;
  host = std::make_unique<dos::ScopedHost>(options);
}

void ScanTest::ClearDisk() {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (auto it = fs::recursive_directory_iterator(DiskPath(), ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // The iterator enters a directory on the next increment, so its permissions are opened while
    // the iterator still stands on it. Symlinks are left out because fs::permissions follows them
    // and would change the target.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) fs::permissions(it->path(), fs::perms::owner_all, ignored);
  }
  fs::permissions(DiskPath(), fs::perms::owner_all, ignored);
  fs::remove_all(DiskPath(), ignored);
  tree.MakeDir("disk");
  MakeHost();
}

void ScanTest::MakeDisk(const std::vector<std::string_view>& entries, std::size_t size) const {
  for (std::string_view entry : entries) {
    // With the default size, "SUB/" makes the directory disk/SUB, and "SUB/A.TXT" makes the file
    // disk/SUB/A.TXT holding "xxx".
    const std::string relative = "disk/" + std::string(entry);
    if (entry.ends_with('/')) {
      tree.MakeDir(relative.substr(0, relative.size() - 1));
    } else {
      tree.WriteFile(relative, std::string(size, 'x'));
    }
  }
}

void ScanTest::LabelDisk(std::string_view label) const {
  tree.WriteFile("disk/" + std::string(dos::kLabelFileName), std::string(label) + "\n");
}

std::string ScanTest::DiskPath(std::string_view relative) const {
  return relative.empty() ? tree.Path("disk") : tree.Path("disk/" + std::string(relative));
}

}  // namespace vexa::support
