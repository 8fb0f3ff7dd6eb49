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

// The host path below the root of each directory of a run, by its DirRef, as its directory
// entry's extra tells it; a directory whose entry has no extra is missing. The views are into
// the extras, which stay where they are while comments move.
using DirectoryHosts = std::unordered_map<catalog::DirRef, std::string_view>;

const CatalogSlot& Slot(int slot) { return catalog::SlotTable[static_cast<std::size_t>(slot)]; }

DirectoryHosts DirectoryHostsOf(int first, int last) {
  DirectoryHosts hosts;
  for (int i = first; i <= last; ++i) {
    const CatalogSlot& slot = Slot(i);
    if (slot.dir == nullptr || !slot.extra || catalog::KindOf(*slot.file) != EntryKind::kDirectory) continue;
    if (!slot.extra->hostPath().empty()) hosts.emplace(slot.dir, slot.extra->hostPath());
  }
  return hosts;
}

// The host path of the directory an entry lies in: "" for the root; none when unknown.
std::optional<std::string_view> ParentHostPath(const CatalogSlot& slot, const DirectoryHosts& hosts) {
  if (catalog::KindOf(*slot.file) == EntryKind::kDirectory) {
    const std::string_view path = slot.extra->hostPath();
    const std::size_t cut = path.rfind('/');
    return cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
  }
  if (slot.dir == nullptr) return std::string_view();
  const auto it = hosts.find(slot.dir);
  if (it == hosts.end()) return std::nullopt;
  return it->second;
}

// Who an entry is on its host, made without a text of its own: a file by the number of its
// directory among the fresh reading's (0 the root) and its host name, a directory by its whole
// host path (directory kDirectoryKey). Host names hold no "/", so two keys are equal exactly
// when the entries' host paths are.
constexpr int kDirectoryKey = -1;
constexpr int kNoFreshDirectory = -2;  // a file in a directory the fresh reading does not have
struct HostKey {
  int directory = 0;
  std::string_view name;
  bool operator==(const HostKey&) const = default;
};
struct HostKeyHash {
  std::size_t operator()(const HostKey& key) const noexcept {
    return std::hash<std::string_view>{}(key.name) * 31u + static_cast<std::size_t>(key.directory);
  }
};

// The numbers HostKeys give directories: each host path of the fresh reading its own, by path
// and by DirRef, the root 0.
class FreshDirectories {
 public:
  FreshDirectories(int fresh, int freshLast) {
    for (const auto& [dir, path] : DirectoryHostsOf(fresh, freshLast)) {
      byDir_.emplace(dir, byPath_.try_emplace(path, static_cast<int>(byPath_.size()) + 1).first->second);
    }
  }
  // The number of the fresh directory of a host path; kNoFreshDirectory for none.
  int OfPath(std::string_view path) const {
    if (path.empty()) return 0;
    const auto it = byPath_.find(path);
    return it == byPath_.end() ? kNoFreshDirectory : it->second;
  }
  // The number of a fresh entry's DirRef (null: the root); none when its host path is unknown.
  std::optional<int> OfDir(catalog::DirRef dir) const {
    if (dir == nullptr) return 0;
    const auto it = byDir_.find(dir);
    if (it == byDir_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::unordered_map<std::string_view, int> byPath_;
  std::unordered_map<catalog::DirRef, int> byDir_;
};

// The HostKey of an entry whose extra knows its host name, its directory numbered by `number`
// (the directory's DirRef to its number, or none when its host path is unknown); none for a
// volume entry or an entry whose extras do not tell who it is.
template <typename NumberOf>
std::optional<HostKey> HostKeyOf(const CatalogSlot& slot, NumberOf number) {
  if (!slot.extra || slot.extra->hostName().empty()) return std::nullopt;
  switch (catalog::KindOf(*slot.file)) {
    case EntryKind::kVolume: return std::nullopt;
    case EntryKind::kDirectory:
      if (slot.extra->hostPath().empty()) return std::nullopt;
      return HostKey{kDirectoryKey, slot.extra->hostPath()};
    case EntryKind::kFile: break;
  }
  const std::optional<int> directory = number(slot.dir);
  if (!directory) return std::nullopt;
  return HostKey{*directory, slot.extra->hostName()};
}

// The 1988 rule's match of an entry: its 8.3 name and its directory's path ("" in the root),
// viewed in the records, which stay where they are while comments move.
struct ShortKey {
  std::string_view name;
  std::string_view path;
  bool operator==(const ShortKey&) const = default;
};
struct ShortKeyHash {
  std::size_t operator()(const ShortKey& key) const noexcept {
    return std::hash<std::string_view>{}(key.name) * 31u + std::hash<std::string_view>{}(key.path);
  }
};

ShortKey ShortKeyOf(const CatalogSlot& slot) {
  return ShortKey{slot.file->name.view(), slot.dir != nullptr ? slot.dir->path.view() : std::string_view()};
}

// The fresh entries of each short key in slot order, with how many of each have been passed
// because they hold a comment; a fresh entry never loses the comment it took, so the first
// entry without one is found by moving on from where the last search stopped.
class FreshByShortKey {
 public:
  FreshByShortKey(int fresh, int freshLast) {
    lists_.reserve(static_cast<std::size_t>(freshLast - fresh + 1));
    for (int j = fresh; j <= freshLast; ++j) lists_[ShortKeyOf(Slot(j))].slots.push_back(j);
  }
  // The first fresh entry without a comment of the old entry's 8.3 name and directory path; 0 for none.
  int FirstWithoutComment(const CatalogSlot& old) {
    const auto it = lists_.find(ShortKeyOf(old));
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
  std::unordered_map<ShortKey, List, ShortKeyHash> lists_;
};

}  // namespace

KeptShortNames KeptNamesOfRun(int first, int last) {
  const DirectoryHosts hosts = DirectoryHostsOf(first, last);
  KeptShortNames kept;
  dos::KeptNames* names = nullptr;  // the names kept under `namesParent`: entries come a directory at a time
  std::string_view namesParent;
  for (int i = first; i <= last; ++i) {
    const CatalogSlot& slot = Slot(i);
    if (!slot.extra || slot.extra->hostName().empty()) continue;
    const EntryKind kind = catalog::KindOf(*slot.file);
    if (kind == EntryKind::kVolume || (kind == EntryKind::kDirectory && slot.extra->shortName().empty())) continue;
    const std::optional<std::string_view> parent = ParentHostPath(slot, hosts);
    if (!parent) continue;
    if (names == nullptr || *parent != namesParent) {
      names = &kept[std::string(*parent)];
      namesParent = *parent;
    }
    (*names)[std::string(slot.extra->hostName())] =
        kind == EntryKind::kDirectory ? std::string(slot.extra->shortName()) : slot.file->name.str();
  }
  return kept;
}

// Two old entries whose paths were cut to the same 40 characters each find their own fresh
// entry, since a fresh entry that has taken a comment takes no other. The 8.3 names' table is
// made only when some comment needs it.
void CarryComments(int first, int last, int fresh, int freshLast) {
  bool anyComment = false;
  for (int i = first; i <= last && !anyComment; ++i) anyComment = Slot(i).comment != nullptr;
  if (!anyComment) return;  // the usual case: nothing to carry, no identities to make
  const FreshDirectories freshDirectories(fresh, freshLast);
  std::unordered_map<HostKey, int, HostKeyHash> freshByHost;
  freshByHost.reserve(static_cast<std::size_t>(freshLast - fresh + 1));
  const auto freshNumber = [&](catalog::DirRef dir) { return freshDirectories.OfDir(dir); };
  for (int j = fresh; j <= freshLast; ++j) {
    if (const auto key = HostKeyOf(Slot(j), freshNumber)) freshByHost.emplace(*key, j);
  }
  // Each old directory's number by its host path among the fresh ones'.
  std::unordered_map<catalog::DirRef, int> oldNumbers;
  for (const auto& [dir, path] : DirectoryHostsOf(first, last)) oldNumbers.emplace(dir, freshDirectories.OfPath(path));
  const auto oldNumber = [&](catalog::DirRef dir) -> std::optional<int> {
    if (dir == nullptr) return 0;
    const auto it = oldNumbers.find(dir);
    if (it == oldNumbers.end()) return std::nullopt;
    return it->second;
  };
  std::optional<FreshByShortKey> freshByShort;
  for (int i = first; i <= last; ++i) {
    CatalogSlot& old = catalog::SlotTable[static_cast<std::size_t>(i)];
    if (old.comment == nullptr) continue;
    const std::optional<HostKey> key = freshByHost.empty() ? std::nullopt : HostKeyOf(old, oldNumber);
    int j = 0;
    if (key) {
      const auto it = freshByHost.find(*key);
      if (it != freshByHost.end() && Slot(it->second).comment == nullptr) j = it->second;
    } else {
      if (!freshByShort) freshByShort.emplace(fresh, freshLast);
      j = freshByShort->FirstWithoutComment(old);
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
  const catalog::ExtraView catalogued = catalog::ExtraOf(entry);
  if (!catalogued || catalogued.fsUuid().empty()) return false;
  const std::string now = dos::ReadDriveIdentity(dos::CurrentHost(), dos::CurrentDisk()).uuid;
  return !now.empty() && now != catalogued.fsUuid();
}

}  // namespace vexa::scan
