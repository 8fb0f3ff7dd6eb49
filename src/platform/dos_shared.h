// Files shared with other runs of the program: an advisory lock held on a lock file of a DOS
// directory, the identity of a file (which version of it is there), and reading a whole file
// without asking for write access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::dos {

struct RecordFile;

// Which version of a file a name holds. A save replaces a file under a new inode, so two
// identities differ whenever anyone wrote the file in between. A name that holds nothing, an
// empty file or no regular file is "not present" (all fields 0): there is nothing to keep.
struct FileIdentity {
  bool present = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeSeconds = 0;
  long mtimeNanoseconds = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file a DOS name names now (links followed). `code` is 0, or the DOS code
// when the name's drive or directory could not be read; a missing file or directory is no
// failure (not present). Nothing is opened and nothing is left pending.
FileIdentity IdentityOf(std::string_view name, int& code);
// The same, and the host path as HostPathOf gives it, from one resolving of the name.
FileIdentity IdentityOf(std::string_view name, int& code, std::string& hostPath);
// The identity of the file at a host path (links followed), for a caller that put it there.
FileIdentity IdentityAtHostPath(const std::string& hostPath);
// The identity of the file open in `file` (the version being read, whatever its name holds now).
FileIdentity IdentityOfOpen(const RecordFile& file);

// The host path a DOS name resolves to (the entry need not exist); empty when its directory is
// missing, and with `code` set when the drive or a directory could not be read. Nothing is left
// pending.
std::string HostPathOf(std::string_view name, int& code);

// Reads the regular file a DOS name names, opened for reading only (a read-only file is
// read too), at most `limit` bytes of it. 0, or the DOS code of the failure: 2/3 missing,
// 5 not a regular file (a fifo or a device is never read), 100 a read error. Nothing is left
// pending.
int ReadWholeFile(std::string_view name, std::size_t limit, std::vector<std::uint8_t>& out);

enum class LockResult {
  kHeld,         // the lock is this process's until Release
  kBusy,         // another process holds it (after waiting, when asked to wait)
  kUnavailable,  // no lock file could be made or opened there (a read-only directory, say)
  kFailed,       // the directory could not be read: FailureCode says why
};

// An exclusive advisory lock (flock) on the file `lockName` in a DOS directory, made when
// missing and never removed (removing a lock file lets two runs lock two different files).
// Within one process the lock is counted: a second DirectoryLock on the same directory is held
// at once and the lock goes only when the last one is released, so a command that holds the
// lock may call code that takes it again. Released when the object ends.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  ~DirectoryLock() { Release(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Whether Acquire makes the lock file when the directory has none.
  enum class Missing { kMake, kGoWithout };

  // Takes the lock, waiting up to `waitMilliseconds` (0: not at all) while another process
  // holds it. A missing lock file is made, or (kGoWithout) the result is kUnavailable and the
  // directory is left as it is. A lock already held by this object is released first.
  LockResult Acquire(std::string_view dosDirectory, std::string_view lockName, int waitMilliseconds,
                     Missing missing = Missing::kMake);
  void Release();
  bool Held() const { return held_; }
  // The DOS code of the last kFailed.
  int FailureCode() const { return failure_; }

 private:
  bool held_ = false;
  int failure_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

}  // namespace vexa::dos
