// Files shared with other runs: flock on a lock file of a directory (counted within the
// process), file identities by device, inode, size and time, and read-only whole-file reads.
#include "platform/dos_shared.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <thread>
#include <utility>

#include "platform/dos_errors.h"
#include "platform/dos_files.h"
#include "platform/dos_host.h"

namespace vexa::dos {
namespace {

constexpr auto kLockPollInterval = std::chrono::milliseconds(20);

// The locks this process holds, by the lock file's device and inode: the descriptor that holds
// the flock, how many DirectoryLock objects share it, and the process that took it (a child made
// by fork inherits the table, but not the right to count itself among the holders).
struct HeldLock {
  int fd = -1;
  int count = 0;
  pid_t owner = 0;
};
std::map<std::pair<std::uint64_t, std::uint64_t>, HeldLock>& HeldLocks() {
  static std::map<std::pair<std::uint64_t, std::uint64_t>, HeldLock> locks;
  return locks;
}

// The lock file in the open directory, made when missing (`made` then set); read-only when it
// cannot be written (flock does not need write access). Never through a symbolic link.
UniqueFd OpenLockFile(int directory, std::string_view lockName, bool make, bool& made) {
  const std::string name(lockName);
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  made = false;
  UniqueFd fd(openat(directory, name.c_str(), kFlags | O_RDWR));
  if (!fd && errno == ENOENT && make) {
    made = true;  // or made by another run meanwhile: either way the directory may have a new name
    fd = UniqueFd(openat(directory, name.c_str(), kFlags | O_RDWR | O_CREAT, 0666));
  }
  if (!fd) fd = UniqueFd(openat(directory, name.c_str(), kFlags | O_RDONLY));
  return fd;
}

// flock without waiting, retried until it is had or the time is up; true when held.
bool LockWithin(int fd, int waitMilliseconds, bool& busy) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    busy = errno == EWOULDBLOCK;
    if (!busy || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLockPollInterval);
  }
}

// A resolution's code with "missing" (the file or a directory of the path) taken as no failure.
int MissingIsNoFailure(int code) { return code == kFileNotFound || code == kPathNotFound ? 0 : code; }

// The identity `info` gives: none for what is not a regular file with bytes in it.
FileIdentity IdentityFrom(const struct stat& info) {
  if (!S_ISREG(info.st_mode) || info.st_size == 0) return {};
  FileIdentity identity;
  identity.present = true;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::int64_t>(info.st_size);
  identity.mtimeSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  identity.mtimeNanoseconds = info.st_mtim.tv_nsec;
  return identity;
}

// The identity of the regular file at a host path; none (not present) for anything else.
FileIdentity IdentityAt(const std::string& hostPath) {
  struct stat info {};
  return stat(hostPath.c_str(), &info) == 0 ? IdentityFrom(info) : FileIdentity{};
}

}  // namespace

FileIdentity IdentityOf(std::string_view name, int& code) {
  const Resolved entry = CurrentHost().Resolve(name, Want::Entry);
  code = MissingIsNoFailure(entry.code);
  return entry.code == 0 && entry.exists ? IdentityAt(entry.hostPath) : FileIdentity{};
}

FileIdentity IdentityOf(std::string_view name, int& code, std::string& hostPath) {
  const Resolved entry = CurrentHost().Resolve(name, Want::NewEntry);
  code = MissingIsNoFailure(entry.code);
  hostPath = entry.code == 0 ? entry.hostPath : std::string();
  return entry.code == 0 && entry.exists ? IdentityAt(entry.hostPath) : FileIdentity{};
}

FileIdentity IdentityAtHostPath(const std::string& hostPath) { return IdentityAt(hostPath); }

FileIdentity IdentityOfOpen(const RecordFile& file) {
  struct stat info {};
  return file.fd >= 0 && fstat(file.fd, &info) == 0 ? IdentityFrom(info) : FileIdentity{};
}

std::string HostPathOf(std::string_view name, int& code) {
  const Resolved entry = CurrentHost().Resolve(name, Want::NewEntry);
  code = MissingIsNoFailure(entry.code);
  return entry.code == 0 ? entry.hostPath : std::string();
}

int ReadWholeFile(std::string_view name, std::size_t limit, std::vector<std::uint8_t>& out) {
  out.clear();
  int code = 0;
  const UniqueFd fd(OpenDosFile(name, OpenIntent::ReadOnly, LinkPolicy::Follow, code));
  if (!fd) return code;
  struct stat info {};
  const std::size_t expected = fstat(fd.Get(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
  out.resize(std::min(limit, expected + 1));  // one byte more shows a file that grew meanwhile
  std::size_t have = 0;
  while (have < limit) {
    if (have == out.size()) out.resize(std::min(limit, std::max<std::size_t>(2 * have, 1 << 16)));
    const ssize_t got = read(fd.Get(), out.data() + have, out.size() - have);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      out.clear();
      return CodeFromErrno(errno, Operation::Read);
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  out.resize(have);
  return 0;
}

LockResult DirectoryLock::Acquire(std::string_view dosDirectory, std::string_view lockName, int waitMilliseconds,
                                  Missing missing) {
  Release();
  Host& host = CurrentHost();
  const Resolved directory = host.Resolve(dosDirectory, Want::Directory);
  failure_ = MissingIsNoFailure(directory.code);
  if (failure_ != 0) return LockResult::kFailed;
  if (directory.code != 0) return LockResult::kUnavailable;
  bool made = false;
  UniqueFd fd = OpenLockFile(directory.DirectoryFd(), lockName, missing == Missing::kMake, made);
  if (made) host.ForgetListing(directory.hostDirectory);  // the lock file is new there
  struct stat info {};
  if (!fd || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return LockResult::kUnavailable;
  const auto key = std::pair{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  auto& locks = HeldLocks();
  if (const auto found = locks.find(key); found != locks.end() && found->second.owner == getpid()) {
    ++found->second.count;
  } else {
    bool busy = false;
    if (!LockWithin(fd.Get(), waitMilliseconds, busy)) return busy ? LockResult::kBusy : LockResult::kUnavailable;
    locks[key] = HeldLock{fd.Release(), 1, getpid()};
  }
  held_ = true;
  device_ = key.first;
  inode_ = key.second;
  return LockResult::kHeld;
}

void DirectoryLock::Release() {
  if (!held_) return;
  held_ = false;
  auto& locks = HeldLocks();
  const auto found = locks.find({device_, inode_});
  if (found == locks.end() || --found->second.count > 0) return;
  close(found->second.fd);  // closing the last descriptor of the open file gives the flock up
  locks.erase(found);
}

}  // namespace vexa::dos
