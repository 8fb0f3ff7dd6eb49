// The names an update keeps and the identities its comments follow, read from the entries'
// extras, and the file-system identity of the disk in the current drive.
#include "scan/entry_identity.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/records.h"
#include "platform/dos_drives.h"
#include "platform/dos_host.h"
#include "platform/dos_labels.h"

namespace vexa::scan {
namespace {

using catalog::CatalogSlot;
using catalog::EntryKind;

// The host path below the root of each directory of a run, by its DirRec, as its directory
// entry's extra tells it; a directory whose entry has no extra is missing.
using DirectoryHosts = std::unordered_map<catalog::DirRef, std::string>;

const CatalogSlot& Slot(int slot) { return catalog::SlotTable[static_cast<std::size_t>(slot)]; }

DirectoryHosts DirectoryHostsOf(int first, int last) {
  DirectoryHosts hosts;
  for (int i = first; i <= last; ++i) {
    const CatalogSlot& slot = Slot(i);
    if (slot.dir == nullptr || !slot.extra || catalog::KindOf(*slot.file) != EntryKind::kDirectory) continue;
    if (!slot.extra->hostPath.empty()) hosts.emplace(slot.dir, slot.extra->hostPath);
  }
  return hosts;
}

// The host path of the directory an entry lies in: "" for the root; none when unknown.
std::optional<std::string> ParentHostPath(const CatalogSlot& slot, const DirectoryHosts& hosts) {
  if (catalog::KindOf(*slot.file) == EntryKind::kDirectory) {
    const std::string& path = slot.extra->hostPath;
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
  }
  if (slot.dir == nullptr) return std::string();
  const auto it = hosts.find(slot.dir);
  if (it == hosts.end()) return std::nullopt;
  return it->second;
}

// "F" and a file's host path, "D" and a directory's; none for a volume entry or an entry whose
// extras do not tell it.
std::optional<std::string> HostIdentity(const CatalogSlot& slot, const DirectoryHosts& hosts) {
  if (!slot.extra || slot.extra->hostName.empty()) return std::nullopt;
  switch (catalog::KindOf(*slot.file)) {
    case EntryKind::kVolume: return std::nullopt;
    case EntryKind::kDirectory:
      if (slot.extra->hostPath.empty()) return std::nullopt;
      return "D" + slot.extra->hostPath;
    case EntryKind::kFile: break;
  }
  const std::optional<std::string> parent = ParentHostPath(slot, hosts);
  if (!parent) return std::nullopt;
  return "F" + (parent->empty() ? slot.extra->hostName : *parent + "/" + slot.extra->hostName);
}

// The directory path an entry is matched by in the 1988 rule: its DirRec's path, or "" in the root.
std::string_view PathOf(const CatalogSlot& slot) {
  return slot.dir != nullptr ? slot.dir->path.view() : std::string_view();
}

// The 1988 rule's match of an entry: its 8.3 name and its directory path, the name's length
// first so that no two pairs give the same key.
std::string ShortKey(const CatalogSlot& slot) {
  const std::string_view name = slot.file->name.view();
  std::string key(1, static_cast<char>(name.size()));
  key.append(name);
  key.append(PathOf(slot));
  return key;
}

// The fresh entries of each short key in slot order, with how many of each have been passed
// because they hold a comment; a fresh entry never loses the comment it took, so the first
// entry without one is found by moving on from where the last search stopped.
class FreshByShortKey {
 public:
  FreshByShortKey(int fresh, int freshLast) {
    for (int j = fresh; j <= freshLast; ++j) lists_[ShortKey(Slot(j))].slots.push_back(j);
  }
  // The first fresh entry without a comment of the old entry's 8.3 name and directory path; 0 for none.
  int FirstWithoutComment(const CatalogSlot& old) {
    const auto it = lists_.find(ShortKey(old));
    if (it == lists_.end()) return 0;
    List& list = it->second;
    while (list.passed < list.slots.size() && Slot(list.slots[list.passed]).comment != nullptr) ++list.passed;
    return list.passed < list.slots.size() ? list.slots[list.passed] : 0;
  }

 private:
  struct List {
    std::vector<int> slots;
    std::size_t passed = 0;
  };
  std::unordered_map<std::string, List> lists_;
};

}  // namespace

KeptShortNames KeptNamesOfRun(int first, int last) {
  const DirectoryHosts hosts = DirectoryHostsOf(first, last);
  KeptShortNames kept;
  for (int i = first; i <= last; ++i) {
    const CatalogSlot& slot = Slot(i);
    if (!slot.extra || slot.extra->hostName.empty()) continue;
    const EntryKind kind = catalog::KindOf(*slot.file);
    if (kind == EntryKind::kVolume || (kind == EntryKind::kDirectory && slot.extra->shortName.empty())) continue;
    const std::optional<std::string> parent = ParentHostPath(slot, hosts);
    if (!parent) continue;
    const std::string shortName = kind == EntryKind::kDirectory ? slot.extra->shortName : slot.file->name.str();
    kept[*parent][slot.extra->hostName] = shortName;
  }
  return kept;
}

// Two old entries whose paths were cut to the same 40 characters each find their own fresh
// entry, since a fresh entry that has taken a comment takes no other.
void CarryComments(int first, int last, int fresh, int freshLast) {
  bool anyComment = false;
  for (int i = first; i <= last && !anyComment; ++i) anyComment = Slot(i).comment != nullptr;
  if (!anyComment) return;  // the usual case: nothing to carry, no identities to make
  const DirectoryHosts oldHosts = DirectoryHostsOf(first, last);
  const DirectoryHosts freshHosts = DirectoryHostsOf(fresh, freshLast);
  std::unordered_map<std::string, int> freshByHost;
  for (int j = fresh; j <= freshLast; ++j) {
    if (const auto identity = HostIdentity(Slot(j), freshHosts)) freshByHost.emplace(*identity, j);
  }
  FreshByShortKey freshByShort(fresh, freshLast);
  for (int i = first; i <= last; ++i) {
    CatalogSlot& old = catalog::SlotTable[static_cast<std::size_t>(i)];
    if (old.comment == nullptr) continue;
    const std::optional<std::string> identity = freshByHost.empty() ? std::nullopt : HostIdentity(old, oldHosts);
    int j = 0;
    if (identity) {
      const auto it = freshByHost.find(*identity);
      if (it != freshByHost.end() && Slot(it->second).comment == nullptr) j = it->second;
    } else {
      j = freshByShort.FirstWithoutComment(old);
    }
    if (j == 0) continue;
    catalog::SlotTable[static_cast<std::size_t>(j)].comment = old.comment;
    old.comment = nullptr;
  }
}

catalog::EntryExtra CurrentVolumeExtra() {
  const dos::VolumeIdentity identity = dos::ReadDriveIdentity(dos::CurrentHost(), dos::CurrentDisk());
  catalog::EntryExtra extra;
  extra.fsUuid = identity.uuid;
  extra.mountPath = identity.mountPath;
  extra.fsLabel = identity.label;
  return extra;
}

bool LooksLikeAnotherDisk(int volume) {
  if (volume < 1 || volume > catalog::VolumeCount) return false;
  const int entry = catalog::VolumeTable[static_cast<std::size_t>(volume)].firstSlot;
  const catalog::EntryExtra* catalogued = catalog::ExtraOf(entry);
  if (catalogued == nullptr || catalogued->fsUuid.empty()) return false;
  const std::string now = dos::ReadDriveIdentity(dos::CurrentHost(), dos::CurrentDisk()).uuid;
  return !now.empty() && now != catalogued->fsUuid;
}

}  // namespace vexa::scan
