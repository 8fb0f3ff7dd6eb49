// The directory walk: a first pass that collects and sorts the subdirectory paths, and a second
// that makes one directory entry per subdirectory and one file entry per file.
#include "scan/directory_walk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "catalog/record_heap.h"
#include "catalog/store.h"
#include "console/errors.h"
#include "platform/dos_drives.h"
#include "platform/dos_errors.h"
#include "platform/dos_host.h"
#include "platform/dos_search.h"

namespace vexa::scan {

bool DirectoryLimitReached = false;
bool WalkCutShort = false;
std::vector<std::string> UnreadEntries;

namespace {

using catalog::CurrentSlot;

// A path block holds a text of 55 characters at least, plus its terminator.
constexpr std::size_t kPathBlockSize = 56;
constexpr std::string_view kRootPath = "\\";

// The directory's full path joined with one more name ("\" + "SRC" is "\SRC").
std::string ChildPath(std::string_view parent, std::string_view name) {
  std::string path(parent);
  if (path.empty() || path.back() != '\\') path.push_back('\\');
  path.append(name);
  return path;
}

// The pattern that lists a directory by its full path, whatever directory is current: a
// listing can never show another directory in place of this one.
std::string ListingPattern(std::string_view directory) { return ChildPath(directory, "*.*"); }

// A host path below the root joined with one more host name ("" + "a" is "a", "a" + "b" "a/b").
std::string ChildHostPath(std::string_view parent, std::string_view name) {
  std::string path(parent);
  if (!path.empty()) path.push_back('/');
  path.append(name);
  return path;
}

// Makes `entry` the entry the search found last as the store takes it, with what the host gave
// beyond the 1988 fields; a subdirectory's extra also holds its whole host path and its 8.3
// name. The extra is built where it stays, never moved.
void FillFoundEntry(catalog::FoundEntry& entry, const dos::SearchRec& found, std::string_view hostDirectory) {
  entry.name = found.name;
  entry.time = found.time;
  entry.size = found.size;
  catalog::EntryExtra& extra = entry.extra.emplace();
  extra.hostName = found.hostName;
  extra.size = found.trueSize;
  extra.mtimeSeconds = found.mtimeSeconds;
  extra.mtimeNanoseconds = found.mtimeNanoseconds;
  if ((found.attr & dos::kDirectory) != 0) {
    extra.hostPath = ChildHostPath(hostDirectory, found.hostName);
    extra.shortName = found.name;
  }
}

catalog::FoundEntry FoundOf(const dos::SearchRec& found, std::string_view hostDirectory) {
  catalog::FoundEntry entry;
  FillFoundEntry(entry, found, hostDirectory);
  return entry;
}

// What the first pass keeps of the file the search found last, which the search's listing
// (held by the caller as `listing`) names.
FoundFile FoundFileOf(const dos::SearchRec& found, const dos::Listing& listing) {
  FoundFile file;
  file.trueSize = found.trueSize;
  file.mtimeSeconds = found.mtimeSeconds;
  file.index = static_cast<std::uint32_t>(dos::FoundListedName(found) - listing.names.data());
  file.mtimeNanoseconds = found.mtimeNanoseconds;
  return file;
}

// Makes `entry` the file entry the store takes for `file` of `listing` (its 1988 fields, as the
// search reported them; the extra is made apart, in its slot), reusing the room of its name.
void FillFileEntry(catalog::FoundEntry& entry, const FoundFile& file, const dos::Listing& listing) {
  entry.name.assign(listing.names[file.index].dosName.view());
  entry.time = dos::PackDosTime(static_cast<std::time_t>(file.mtimeSeconds));
  entry.size = static_cast<std::int32_t>(std::min(file.trueSize, catalog::kLargestRecordedSize));
}

// The host path below the root of a collected directory ("" for the root or when unknown).
std::string_view HostPathOf(const DirectoryList& list, std::string_view directory) {
  const auto it = list.directories.find(directory);
  if (it == list.directories.end() || !it->second.extra) return {};
  return it->second.extra->hostPath;
}

// Set by a walk whose drive stopped being ready (the disk was taken out): what it read is
// incomplete, and the code stays pending for the caller to show.
bool driveLost = false;

// Notes the outcome of a listing or a change of directory; true once the drive is found gone:
// the failure was "drive not ready", or the drive's root is no longer there.
bool DriveLost(int code) {
  if (driveLost || code == 0 || code == dos::kNoMoreFiles) return driveLost;
  const int rootCode = dos::DriveStatus(dos::CurrentDisk());
  if (code != dos::kDriveNotReady && rootCode == 0) return false;
  driveLost = true;
  dos::SetIoResult(rootCode != 0 ? rootCode : code);
  return true;
}

// After a walk read through to its end: a drive whose root has gone meanwhile (the directories
// were read through descriptors opened before) is lost as during the walk, so a disk taken out
// is never taken as read; false then, with its code pending.
bool DriveStillThere() {
  const int code = dos::DriveStatus(dos::CurrentDisk());
  if (code == 0) return true;
  driveLost = true;
  dos::SetIoResult(code);
  return false;
}

// Makes a directory current. A failure is the walk's own affair: its code is taken again,
// unless a code was already pending before, which then stays for the caller; a drive that is
// no longer ready leaves its code pending.
bool EnterDirectory(std::string_view path) {
  const bool pendingBefore = dos::PendingIoResult() != 0;
  const bool entered = dos::ChangeDirectory(path);
  if (!entered && !pendingBefore) DriveLost(dos::TakeIoResult());
  return entered;
}

bool IsSubdirectory(const dos::SearchRec& found) {
  return (found.attr & dos::kDirectory) != 0 && !found.name.empty() && found.name.front() != '.';
}

// Adds 1 to CurrentSlot for the next entry; at the slot limit shows the index error, keeps
// CurrentSlot at the limit and answers false.
bool TakeSlot() {
  ++CurrentSlot;
  if (CurrentSlot <= catalog::ActiveLimits().slots) return true;
  console::ShowIndexError();
  CurrentSlot = catalog::ActiveLimits().slots;
  return false;
}

// An entry the second pass makes a file entry of: neither a directory nor the label.
bool IsFileEntry(const dos::SearchRec& found) { return (found.attr & (dos::kVolumeLabel | dos::kDirectory)) == 0; }

// Pass 1 over the directory `search` has started on with `code` (its host path below the root
// `hostDirectory`) and, depth first, its subdirectories, each searched from its parent's open
// search record (one record per level), so a directory is listed at any depth. A directory
// listed to the end leaves its files in list.listed. False when a path could not be stored; a
// directory that cannot be listed simply has no subdirectories (and the second pass tries it
// once more).
bool CollectListing(std::string_view directory, std::string_view hostDirectory, dos::SearchRec& search, int code,
                    DirectoryList& list) {
  if (DirectoryLimitReached) return true;
  ListedFiles seen;
  seen.files.reserve(search.candidates.size());  // at most one file per candidate: never regrown
  seen.listing = search.listing;                 // the files' host names lie in it
  const bool listed = code == 0 || code == dos::kNoMoreFiles;
  for (; code == 0; code = dos::FindNext(search)) {
    if (IsFileEntry(search)) seen.files.push_back(FoundFileOf(search, *seen.listing));
    if (!IsSubdirectory(search)) continue;
    if (DirectoryLimitMet(list.count)) {
      DirectoryLimitReached = true;
      return true;
    }
    const std::string child = ChildPath(directory, search.name);
    if (!AddDirectoryPath(list, child)) return false;
    const auto stored = list.directories.insert_or_assign(child, FoundOf(search, hostDirectory)).first;
    const std::string childHost = stored->second.extra->hostPath;
    dos::SearchRec below;
    // The dots are of no use to the walk: they are left out, not looked at.
    const int first = dos::FindFirstBelow(search, "*.*", dos::kAnyFile, below, dos::DotEntries::kLeftOut);
    if (!CollectListing(child, childHost, below, first, list)) return false;
    if (DirectoryLimitReached) return true;
  }
  if (DriveLost(code)) return false;
  if (!listed) return true;
  for (const std::string& name : search.unreadable) seen.unreadable.push_back(ChildPath(directory, name));
  list.listed.insert_or_assign(std::string(directory), std::move(seen));
  return true;
}

// True when `path` is one of the list's subdirectories, so the second pass visits it.
bool Collected(const DirectoryList& list, std::string_view path) {
  for (int i = 1; i <= list.count; ++i) {
    if (path == list.paths[static_cast<std::size_t>(i)]) return true;
  }
  return false;
}

// The file entries of one directory the first pass could not list, chained from ChainTail.
// False when the walk must end. A directory that cannot be listed, each entry of it that cannot
// be looked at, and each subdirectory of it that is not in the list (the first pass never saw
// it, so it is not read) is noted as unread.
bool CatalogFiles(std::string_view directory, catalog::DirRef dir, const DirectoryList& list) {
  dos::SearchRec search;
  int code = dos::FindFirst(ListingPattern(directory), dos::kAnyFile, search);
  const bool listed = code == 0 || code == dos::kNoMoreFiles;
  for (; code == 0; code = dos::FindNext(search)) {
    if (IsSubdirectory(search)) {
      const std::string child = ChildPath(directory, search.name);
      if (!Collected(list, child)) UnreadEntries.push_back(child);
    }
    if (!IsFileEntry(search)) continue;
    if (!TakeSlot()) return false;
    if (!catalog::AddFileEntry(catalog::ChainTail, dir, FoundOf(search, HostPathOf(list, directory)))) {
      --CurrentSlot;
      return false;
    }
  }
  if (DriveLost(code)) return false;
  if (!listed) UnreadEntries.emplace_back(directory);
  for (const std::string& name : search.unreadable) UnreadEntries.push_back(ChildPath(directory, name));
  return true;
}

// The file entries of a directory the first pass listed, as CatalogFiles would make them, each
// built from its found record through `entry` (reused from file to file) and its extra made
// straight into its slot.
bool CatalogListedFiles(const ListedFiles& seen, catalog::DirRef dir, catalog::FoundEntry& entry) {
  UnreadEntries.insert(UnreadEntries.end(), seen.unreadable.begin(), seen.unreadable.end());
  for (const FoundFile& file : seen.files) {
    if (!TakeSlot()) return false;
    FillFileEntry(entry, file, *seen.listing);
    if (!catalog::AddFileEntry(catalog::ChainTail, dir, entry)) {
      --CurrentSlot;
      return false;
    }
    catalog::SlotTable[static_cast<std::size_t>(CurrentSlot)].extra = catalog::FileExtra(
        seen.listing->names[file.index].hostName, file.trueSize, file.mtimeSeconds, file.mtimeNanoseconds);
  }
  return true;
}

// Makes room in the store for every entry the second pass can make from the list, so that its
// tables grow once: a file entry per found file, a directory entry per subdirectory, and the
// bytes of their extras' texts (each with its flags and its lengths).
void ReserveForEntries(const DirectoryList& list) {
  constexpr std::size_t kSegmentOverhead = 1 + 3 * 3;  // the flags byte and three lengths at most
  std::size_t files = 0;
  std::size_t textBytes = 0;
  for (const auto& [path, seen] : list.listed) {
    files += seen.files.size();
    for (const FoundFile& file : seen.files) {
      textBytes += kSegmentOverhead + seen.listing->names[file.index].hostName.size();
    }
  }
  for (const auto& [path, found] : list.directories) {
    if (!found.extra) continue;
    const catalog::EntryExtra& extra = *found.extra;
    textBytes += kSegmentOverhead + extra.hostName.size() + extra.hostPath.size() + extra.shortName.size();
  }
  const auto directories = static_cast<std::size_t>(list.count);
  catalog::ReserveEntries(files + directories, directories, textBytes);
}

// The directory entry of a subdirectory in slot CurrentSlot, dated with the directory's own date
// and time (so the browser never shows the date of an unrelated file on it), size 0, with the
// directory's extra.
bool MakeDirectoryEntry(std::string_view path, catalog::DirRef& dir, const DirectoryList& list) {
  const auto known = list.directories.find(path);
  const catalog::FoundEntry found =
      known != list.directories.end() ? catalog::FoundEntry("", known->second.time, 0, known->second.extra)
                                      : catalog::FoundEntry();
  if (catalog::AddDirectoryEntry(path.substr(1), dir, found) == catalog::DirectoryEntryResult::kMade) return true;
  --CurrentSlot;
  return false;
}

bool PathBefore(const char* a, const char* b) {
  const std::string_view x(a);
  const std::string_view y(b);
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
  });
}

// The second pass's loop over the root and list.paths (see CatalogDirectories). A directory
// the first pass listed is not entered: `unentered` is set to it instead, and cleared when a
// later directory is entered, so the caller enters the last one reached.
bool CatalogEachDirectory(DirectoryList& list, catalog::FoundEntry& entry, std::string_view& unentered) {
  catalog::DirRef dir = nullptr;
  for (int i = 0; i <= list.count; ++i) {
    if (!TakeSlot()) return false;
    const std::string_view path = i == 0 ? kRootPath : std::string_view(list.paths[static_cast<std::size_t>(i)]);
    const auto seen = list.listed.find(path);
    const bool listed = seen != list.listed.end();
    const bool entered = listed || EnterDirectory(path);
    if (listed) {
      unentered = path;
    } else if (entered) {
      unentered = {};
    }
    if (i == 0) {
      dir = nullptr;  // the root has no directory record and no entry of its own
      --CurrentSlot;
    } else if (!MakeDirectoryEntry(path, dir, list)) {
      return false;
    }
    if (driveLost) return false;
    if (!entered) {
      UnreadEntries.emplace_back(path);  // its files, if any, cannot be catalogued
      continue;
    }
    const bool going = listed ? CatalogListedFiles(seen->second, dir, entry) : CatalogFiles(path, dir, list);
    if (!going) return false;
  }
  return true;
}

}  // namespace

bool DirectoryLimitMet(int count) {
  const int limit = catalog::ActiveLimits().directories;
  return limit > 0 && count >= limit;
}

void ResetWalkState() {
  DirectoryLimitReached = false;
  WalkCutShort = false;
  driveLost = false;
  UnreadEntries.clear();
}

bool AddDirectoryPath(DirectoryList& list, std::string_view path) {
  if (DirectoryLimitMet(list.count)) return false;
  const std::size_t size = std::max(kPathBlockSize, path.size() + 1);
  auto* block = static_cast<char*>(catalog::AllocateBlock(size));
  if (block == nullptr) return false;
  std::memcpy(block, path.data(), path.size());
  block[path.size()] = '\0';
  list.paths.resize(static_cast<std::size_t>(list.count) + 1);
  list.paths.push_back(block);
  ++list.count;
  return true;
}

void FreeDirectoryList(DirectoryList& list) {
  for (int i = 1; i <= list.count; ++i) {
    catalog::FreeBlock(list.paths[static_cast<std::size_t>(i)]);
  }
  list.paths.assign(1, nullptr);
  list.count = 0;
  list.listed.clear();
  list.directories.clear();
}

bool CollectSubdirectories(DirectoryList& list) {
  dos::SearchRec search;
  const int code = dos::FindFirst(ListingPattern(kRootPath), dos::kAnyFile, search);
  return CollectListing(kRootPath, "", search, code, list);
}

void SortDirectoryList(DirectoryList& list) {
  std::sort(list.paths.begin() + 1, list.paths.begin() + 1 + list.count, PathBefore);
}

bool CatalogDirectories(DirectoryList& list) {
  ReserveForEntries(list);
  catalog::FoundEntry entry;  // each file's 1988 fields in turn
  std::string_view unentered;  // the directory reached last, when it is yet to be entered
  const bool going = CatalogEachDirectory(list, entry, unentered);
  // The drive is left in the last directory reached, as if each had been entered on the way
  // (a drive found lost is not tried again).
  if (!driveLost && !unentered.empty() && !EnterDirectory(unentered) && driveLost) return false;
  return going;
}

void ReadDirectoryTree(const KeptShortNames& kept) {
  driveLost = false;
  UnreadEntries.clear();
  dos::CurrentHost().KeepShortNames(dos::CurrentDisk(), kept);
  DirectoryList list;
  WalkCutShort = !CollectSubdirectories(list);
  if (!WalkCutShort && !DirectoryLimitReached) {
    SortDirectoryList(list);
    WalkCutShort = !CatalogDirectories(list) || !DriveStillThere();
  }
  FreeDirectoryList(list);
}

}  // namespace vexa::scan
