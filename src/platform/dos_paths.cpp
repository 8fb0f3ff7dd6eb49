// DOS paths resolved on the host, component by component through each directory's short
// names, and the per-directory name cache that the resolving and the directory search share.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/dos_errors.h"
#include "platform/dos_faults.h"
#include "platform/dos_host.h"
#include "platform/dos_names.h"

namespace vexa::dos {

namespace {

constexpr std::size_t kCachedDirectories = 256;

bool SameVersion(const Listing& listing, const struct stat& info) {
  return listing.device == info.st_dev && listing.inode == info.st_ino &&
         listing.mtimeSeconds == info.st_mtim.tv_sec && listing.mtimeNanoseconds == info.st_mtim.tv_nsec;
}

// A name's first 16 bytes as two big-endian words (zero-padded, and no name holds a zero byte),
// so that comparing keys compares names in byte order until both run past 16 bytes.
struct NameKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

NameKey KeyOf(const char* name, std::uint32_t offset, std::uint32_t length) {
  std::array<unsigned char, 16> bytes{};
  std::memcpy(bytes.data(), name, std::min<std::size_t>(length, bytes.size()));
  NameKey key;
  std::memcpy(&key.high, bytes.data(), 8);
  std::memcpy(&key.low, bytes.data() + 8, 8);
  if constexpr (std::endian::native == std::endian::little) {
    key.high = __builtin_bswap64(key.high);
    key.low = __builtin_bswap64(key.low);
  }
  key.offset = offset;
  key.length = length;
  return key;
}

// The host names of the open directory into `listing`: their bytes, each NUL-terminated, and one
// name per entry in byte order, without "." and ".." and the label file (short names not yet
// made). The names are read through a descriptor of their own opened from `directory` (which
// may be a path handle): that needs read and search permission on the directory, as listing it
// does.
int ReadHostNames(int directory, Listing& listing) {
  const UniqueFd fd(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno;
  // Kept from listing to listing, so a walk allocates (and the allocator gives back) nothing
  // per directory for reading it: the system's records, the keys and the names as read. The
  // records' room is taken on the first listing and never cleared, so only the pages a read
  // fills are ever touched (as a thread-local array it was zeroed at every start, used or not).
  constexpr std::size_t kRecordBytes = 32768;
  thread_local std::unique_ptr<char[]> records;
  if (!records) records.reset(new char[kRecordBytes]);  // aligned for dirent64, as new gives
  thread_local std::vector<NameKey> keys;
  thread_local std::vector<char> read;
  keys.clear();
  read.clear();
  int error = 0;
  for (;;) {
    const ssize_t got = getdents64(fd.Get(), records.get(), kRecordBytes);
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      break;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(records.get() + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == ".." || name == kLabelFileName) continue;
      const auto offset = static_cast<std::uint32_t>(read.size());
      keys.push_back(KeyOf(name.data(), offset, static_cast<std::uint32_t>(name.size())));
      read.insert(read.end(), name.data(), name.data() + name.size() + 1);
    }
  }
  listing.bytes.assign(read.begin(), read.end());  // exactly as large as the names
  const char* bytes = listing.bytes.data();  // whole now: the names can point into them
  std::sort(keys.begin(), keys.end(), [bytes](const NameKey& a, const NameKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    if (a.length <= 16 || b.length <= 16) return a.length < b.length;
    return std::string_view(bytes + a.offset + 16, a.length - 16) < std::string_view(bytes + b.offset + 16, b.length - 16);
  });
  listing.names.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    listing.names[i].hostName = std::string_view(bytes + keys[i].offset, keys[i].length);
  }
  return error;
}

// Gives every name of the listing its short name, around the names `kept` (may be null) holds.
void NameListing(Listing& listing, const KeptNames* kept) {
  thread_local std::vector<std::string_view> hostNames;  // kept from listing to listing
  thread_local std::vector<ShortName> shortNames;
  hostNames.resize(listing.names.size());
  shortNames.resize(listing.names.size());
  for (std::size_t i = 0; i < hostNames.size(); ++i) hostNames[i] = listing.names[i].hostName;
  MakeShortNames(hostNames, kept, shortNames);
  for (std::size_t i = 0; i < hostNames.size(); ++i) listing.names[i].dosName = shortNames[i];
}

// Applies "." and ".." to the directory's short names; ".." at the root stays at the root.
void StepInto(std::vector<std::string>& components, const std::string& name) {
  if (name == ".") return;
  if (name == "..") {
    if (!components.empty()) components.pop_back();
    return;
  }
  components.push_back(name);
}

}  // namespace

UniqueFd OpenDirectoryHandle(int at, const char* name, bool follow) {
  const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  return UniqueFd(openat(at, name, flags));
}

std::shared_ptr<const Listing> Host::ListDirectory(const std::string& hostDirectory, int& code) {
  const UniqueFd directory = OpenDirectoryHandle(AT_FDCWD, hostDirectory.c_str(), true);
  return ListDirectoryAt(directory.Get(), hostDirectory, code);  // none open: fstat fails, code 3
}

std::shared_ptr<const Listing> Host::ListDirectoryAt(int directory, const std::string& hostDirectory, int& code) {
  code = 0;
  if (FaultInjected(FaultKind::List)) {
    code = errno == ENOENT ? kPathNotFound : CodeFromErrno(errno, Operation::Read);
    listings_.erase(hostDirectory);
    return nullptr;
  }
  struct stat info {};
  if (fstat(directory, &info) != 0 || !S_ISDIR(info.st_mode)) {
    code = kPathNotFound;
    return nullptr;
  }
  const auto cached = listings_.find(hostDirectory);
  if (cached != listings_.end() && SameVersion(*cached->second, info)) return cached->second;
  Listing listing;
  if (const int error = ReadHostNames(directory, listing); error != 0) {
    code = error == ENOENT ? kPathNotFound : CodeFromErrno(error, Operation::Read);
    listings_.erase(hostDirectory);
    return nullptr;
  }
  if (listings_.size() >= kCachedDirectories) listings_.clear();
  listing.device = info.st_dev;
  listing.inode = info.st_ino;
  listing.mtimeSeconds = info.st_mtim.tv_sec;
  listing.mtimeNanoseconds = info.st_mtim.tv_nsec;
  const auto kept = keptNames_.find(hostDirectory);
  NameListing(listing, kept == keptNames_.end() ? nullptr : &kept->second);
  auto shared = std::make_shared<const Listing>(std::move(listing));
  listings_[hostDirectory] = shared;
  return shared;
}

void Host::ForgetListing(const std::string& hostDirectory) { listings_.erase(hostDirectory); }

void Host::ForgetListings() { listings_.clear(); }

void Host::KeepShortNames(int drive, std::map<std::string, KeptNames> byDirectory) {
  std::map<std::string, KeptNames> kept;
  int code = 0;
  const std::string root = DriveRoot(drive, code);
  for (auto& [directory, names] : byDirectory) {
    if (code != 0 || names.empty()) continue;
    kept.emplace(directory.empty() ? root : JoinHostPath(root, directory), std::move(names));
  }
  // Only a directory whose kept names change is named afresh; every other listing stays cached.
  for (const auto& [directory, names] : keptNames_) {
    const auto now = kept.find(directory);
    if (now == kept.end() || now->second != names) ForgetListing(directory);
  }
  for (const auto& [directory, names] : kept) {
    if (!keptNames_.contains(directory)) ForgetListing(directory);
  }
  keptNames_ = std::move(kept);
}

bool Host::FindInDirectory(int directory, const std::string& hostDirectory, std::string_view dosName,
                           std::string& shortName, std::string& hostPath, bool& found, int& code) {
  found = false;
  const std::shared_ptr<const Listing> listing = ListDirectoryAt(directory, hostDirectory, code);
  if (listing == nullptr) return false;
  const std::string wanted = NormalizeDosName(dosName);
  const auto entry = std::find_if(listing->names.begin(), listing->names.end(),
                                  [&](const ListedName& name) { return !wanted.empty() && name.dosName == wanted; });
  if (entry != listing->names.end()) {
    found = true;
    shortName = entry->dosName.str();
    hostPath = JoinHostPath(hostDirectory, entry->hostName);
  }
  return true;
}

// Finds `dosName` among the names of the open directory (host path `hostDirectory`). `found`
// tells whether it is there; a wanted directory is opened from its parent, which `directory`
// and `hostDirectory` become. It may be a symbolic link to a directory (a catalogue directory
// kept on another disk): a path the user names is followed, while the directory search never
// lists such a link, so a walk never enters one. False with `code` when the directory cannot
// be listed or a wanted directory is missing.
bool Host::ResolveComponent(UniqueFd& directory, std::string& hostDirectory, std::string_view dosName,
                            bool wantDirectory, std::string& shortName, std::string& hostPath, bool& found,
                            int& code) {
  if (!FindInDirectory(directory.Get(), hostDirectory, dosName, shortName, hostPath, found, code)) return false;
  if (!wantDirectory) return true;
  // Opened by its host name: what follows the last "/" of its host path.
  UniqueFd inner = found ? OpenDirectoryHandle(directory.Get(), hostPath.c_str() + hostPath.rfind('/') + 1, true)
                         : UniqueFd();
  if (!inner) {
    code = kPathNotFound;
    return false;
  }
  directory = std::move(inner);
  hostDirectory = hostPath;
  return true;
}

namespace {

// The resolved directory into `result`: the walk's own handle, or the held one it borrows.
void TakeDirectory(Resolved& result, UniqueFd handle, int held) {
  if (handle) {
    result.directory = std::move(handle);
  } else {
    result.heldDirectory = held;
  }
}

}  // namespace

bool Host::WalkFromRoot(UniqueFd& handle, std::string& directory, const std::vector<std::string>& wanted,
                        Resolved& result) {
  for (const std::string& name : wanted) {
    std::string shortName;
    std::string hostPath;
    bool found = false;
    if (!ResolveComponent(handle, directory, name, true, shortName, hostPath, found, result.code)) return false;
    result.dosDirectory.push_back(shortName);
  }
  return true;
}

void Host::BeginHold() { ++holds_; }

void Host::EndHold() {
  if (holds_ > 0 && --holds_ == 0) held_.clear();
}

const Host::HeldDirectory* Host::FindHeld(int drive, const std::string& root,
                                          const std::vector<std::string>& wanted) const {
  for (const HeldDirectory& held : held_) {
    // As asked then, or by its short names (as the current directory is kept).
    const bool named = held.wanted == wanted || held.dosDirectory == wanted;
    if (held.drive == drive && held.root == root && named) return &held;
  }
  return nullptr;
}

Resolved Host::Resolve(std::string_view dosPath, Want want) {
  Resolved result;
  const DosPath path = ParseDosPath(dosPath);
  result.drive = path.drive >= 0 ? path.drive : currentDrive_;
  const std::string root = DriveRoot(result.drive, result.code, false);  // looked at by opening it
  if (result.code != 0) return result;
  std::vector<std::string> names = path.components;
  std::string finalName;
  // A name that cannot end as wanted, told after the root was found there.
  const bool misnamed = want != Want::Directory && (names.empty() || path.endsWithSeparator);
  if (want != Want::Directory && !misnamed) {
    finalName = names.back();
    names.pop_back();
    if (finalName == "." || finalName == "..") {  // the entry is a directory itself
      names.push_back(finalName);
      finalName.clear();
    }
  }
  std::vector<std::string> wanted = path.absolute ? std::vector<std::string>{} : CurrentComponents(result.drive);
  for (const std::string& name : names) StepInto(wanted, name);
  const HeldDirectory* held = holds_ > 0 ? FindHeld(result.drive, root, wanted) : nullptr;
  UniqueFd handle;
  if (held == nullptr) {
    handle = OpenDirectoryHandle(AT_FDCWD, root.c_str(), true);
    if (!handle) {
      result.code = kDriveNotReady;  // no directory there: no medium mounted, or the root missing
      return result;
    }
  }
  if (misnamed) {
    result.code = kPathNotFound;
    return result;
  }
  std::string directory = root;
  if (held != nullptr) {
    result.dosDirectory = held->dosDirectory;
    directory = held->hostDirectory;
  } else {
    if (!WalkFromRoot(handle, directory, wanted, result)) return result;
    if (holds_ > 0) {
      held_.push_back({result.drive, root, wanted, result.dosDirectory, directory, std::move(handle)});
      held = &held_.back();
    }
  }
  result.hostDirectory = directory;
  const int at = held != nullptr ? held->handle.Get() : handle.Get();
  if (want == Want::Directory || finalName.empty()) {
    result.hostPath = directory;
    result.exists = true;
    result.dosName = result.dosDirectory.empty() ? std::string("\\") : result.dosDirectory.back();
    TakeDirectory(result, std::move(handle), at);
    return result;
  }
  const bool listed =
      FindInDirectory(at, directory, finalName, result.dosName, result.hostPath, result.exists, result.code);
  TakeDirectory(result, std::move(handle), at);
  if (!listed) return result;
  if (!result.exists) {
    result.dosName = NormalizeDosName(finalName);
    if (want == Want::Entry) {
      result.code = kFileNotFound;
    } else if (result.dosName.empty()) {
      result.code = kPathNotFound;
    } else {
      result.hostPath = JoinHostPath(directory, result.dosName);
    }
  }
  return result;
}

}  // namespace vexa::dos
