// Record files on the host: opening with DOS's access rules (the mode bits decide read-only,
// for root too), whole-record reads and writes, erase and rename within a drive.
#include "platform/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos_errors.h"
#include "platform/dos_faults.h"
#include "platform/dos_host.h"

namespace vexa::dos {

namespace {

// A file counts as read-only only when all three write bits are clear: 0444 gives 0 under this
// mask, 0644 gives 0200. Testing the bits, not access(), makes the answer the same for root.
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Returns false so that a caller can record the code and leave in one statement. SetResult keeps
// the first code until it is taken, so a later failure never hides an earlier one.
bool Fail(int code) {
  CurrentHost().SetResult(code);
  return false;
}

// Closes a variable that is opened again or erased, reporting what its close met.
void CloseBeforeReuse(RecordFile& file) {
  // The code set here can stay pending even when the open or erase that follows succeeds, since
  // the callers go on regardless.
  if (file.fd < 0) return;
  if (CloseCounted(file.fd) != 0 && errno != EINTR) Fail(CodeFromErrno(errno, Operation::Write));
  // Dropped whether or not the close succeeded: the system may hand the same number to another
  // file, and closing it twice would hit that one.
  file.fd = -1;
}

// 0 when the existing entry may be opened with `intent`, else the code.
int CheckExisting(const std::string& path, OpenIntent intent, LinkPolicy links) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return kFileNotFound;
  if (S_ISLNK(info.st_mode)) {  // what it names is what counts, where links may be followed
    if (links == LinkPolicy::NoFollow) return kAccessDenied;
    if (stat(path.c_str(), &info) != 0) return kFileNotFound;
  }
  if (!S_ISREG(info.st_mode)) return kAccessDenied;
  if (intent != OpenIntent::ReadOnly && (info.st_mode & kWriteBits) == 0) return kAccessDenied;
  return 0;
}

// O_TRUNC is left out on purpose for Create: CheckOpened empties the file only after it has passed
// the checks on the descriptor.
int OpenFlags(OpenIntent intent, LinkPolicy links) {
  int flags = O_CLOEXEC | O_NONBLOCK;  // a fifo put in the file's place must not hang the open
  flags |= intent == OpenIntent::ReadOnly ? O_RDONLY : O_RDWR;
  if (intent == OpenIntent::Create || intent == OpenIntent::Append) flags |= O_CREAT;
  if (intent == OpenIntent::Append) flags |= O_APPEND;
  if (intent == OpenIntent::CreateNew) flags |= O_CREAT | O_EXCL;  // never an entry already there
  if (links == LinkPolicy::NoFollow) flags |= O_NOFOLLOW;
  return flags;
}

// The checks again on the open file, in case the name changed hands in between.
int CheckOpened(int fd, OpenIntent intent) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return CodeFromErrno(errno, Operation::Open);
  if (!S_ISREG(info.st_mode)) return kAccessDenied;
  // A file just made exclusively is ours, whatever bits the creation mask left it.
  const bool fresh = intent == OpenIntent::CreateNew;
  // Create and Append may also have just made the file, so a creation mask that strips every write
  // bit makes them fail here with 5.
  if (intent != OpenIntent::ReadOnly && !fresh && (info.st_mode & kWriteBits) == 0) return kAccessDenied;
  if (intent == OpenIntent::Create && ftruncate(fd, 0) != 0) return CodeFromErrno(errno, Operation::Write);
  return 0;
}

// Both names resolved for a rename; false (code pending) when either fails.
bool ResolveRename(const RecordFile& file, std::string_view newName, Resolved& from, Resolved& to) {
  // The source must exist while the target may be free, hence the two kinds of Want. When both
  // names are bad, the code of the source is the one reported.
  Host& host = CurrentHost();
  from = host.Resolve(file.name, Want::Entry);
  if (from.code != 0) return Fail(from.code);
  to = host.Resolve(newName, Want::NewEntry);
  if (to.code != 0) return Fail(to.code);
  if (from.drive != to.drive) return Fail(kNotSameDevice);
  return true;
}

bool FinishRename(RecordFile& file, std::string_view newName, const Resolved& from, const Resolved& to) {
  Host& host = CurrentHost();
  // Source and target may lie in different directories, and both cached listings are out of date
  // once the entry has moved.
  host.ForgetListing(from.hostDirectory);
  host.ForgetListing(to.hostDirectory);
  file.name = std::string(newName);
  return true;
}

}  // namespace

// A failed close goes unreported here, so call Close first when the outcome of the writes matters.
RecordFile::~RecordFile() {
  if (fd >= 0) close(fd);
}

int OpenDosFile(std::string_view name, OpenIntent intent, LinkPolicy links, int& code) {
  std::string hostPath;
  return OpenDosFile(name, intent, links, code, hostPath);
}

// Resolves the name, checks the entry by path, opens it, then checks the descriptor. The result is
// returned through `code` alone and nothing is made pending, which lets Reset try a second time
// without leaving the first failure behind.
int OpenDosFile(std::string_view name, OpenIntent intent, LinkPolicy links, int& code, std::string& hostPath) {
  Host& host = CurrentHost();
  const bool creating =
      intent == OpenIntent::Create || intent == OpenIntent::CreateNew || intent == OpenIntent::Append;
  const Resolved target = host.Resolve(name, creating ? Want::NewEntry : Want::Entry);
  code = target.code;
  // Cleared when resolving fails, so a path from an earlier open does not linger in the caller's
  // string.
  hostPath = code == 0 ? target.hostPath : std::string();
  if (code == 0 && target.exists) {
    code = intent == OpenIntent::CreateNew ? kFileExists : CheckExisting(target.hostPath, intent, links);
  }
  if (code != 0) return -1;
  const int fd = FaultInjected(FaultKind::Open) ? -1 : open(target.hostPath.c_str(), OpenFlags(intent, links), 0666);
  if (fd < 0) {
    if (errno == EEXIST && intent == OpenIntent::CreateNew) {
      code = kFileExists;  // made since the directory was listed: the cached names are stale
      host.ForgetListing(target.hostDirectory);
    } else {
      // ENOENT on an entry the listing had means it has since vanished, giving 2. For a name that
      // was free, O_CREAT would have made the file, so a directory on the way must be gone, giving
      // 3.
      code = errno == ENOENT ? (target.exists ? kFileNotFound : kPathNotFound) : CodeFromErrno(errno, Operation::Open);
    }
    return -1;
  }
  code = CheckOpened(fd, intent);
  // Done before the result of CheckOpened is looked at, because the open has already made the
  // entry even if the checks then refuse it.
  if (!target.exists) host.ForgetListing(target.hostDirectory);
  if (code != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Bypasses Resolve, so the name is matched exactly as the host spells it and no cached listing
// needs forgetting.
int OpenHostFile(const std::string& hostPath, OpenIntent intent, LinkPolicy links, int& code) {
  const bool creating =
      intent == OpenIntent::Create || intent == OpenIntent::CreateNew || intent == OpenIntent::Append;
  struct stat info {};
  const bool exists = lstat(hostPath.c_str(), &info) == 0;
  code = 0;
  // A missing file is not refused here when merely opening; open() then reports ENOENT, which
  // becomes 2.
  if (exists) code = intent == OpenIntent::CreateNew ? kFileExists : CheckExisting(hostPath, intent, links);
  if (code != 0) return -1;
  const int fd = FaultInjected(FaultKind::Open) ? -1 : open(hostPath.c_str(), OpenFlags(intent, links), 0666);
  if (fd < 0) {
    code = errno == ENOENT ? (creating ? kPathNotFound : kFileNotFound) : CodeFromErrno(errno, Operation::Open);
    return -1;
  }
  code = CheckOpened(fd, intent);
  if (code != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// write() may take only part of the data: with 1000 bytes given and 600 taken, the loop goes on
// with the last 400. A signal before any byte moved just repeats the call.
int WriteAllBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = FaultInjected(FaultKind::Write) ? -1 : write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Taking 0 bytes would repeat forever, so no progress is treated as a full disk.
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

void Assign(RecordFile& file, std::string_view name) {
  CloseBeforeReuse(file);
  file.name = std::string(name);
  file.hostPath.clear();
  // Ends the link to the file RewriteNew made; from here Erase goes by the name alone.
  file.created = false;
}

bool Reset(RecordFile& file, int recordSize) {
  CloseBeforeReuse(file);
  // Cleared before each open, or the mark from an earlier read-only disk would make WriteRecord
  // refuse a file that is now writable.
  file.writeProtected = false;
  // Later divisions rely on a size of at least 1. The variable has already been closed when this
  // fails.
  if (recordSize < 1) return Fail(kInvalidHandle);
  int code = 0;
  file.fd = OpenDosFile(file.name, OpenIntent::ReadWrite, LinkPolicy::Follow, code, file.hostPath);
  if (file.fd < 0 && code == kWriteProtected) {
    // DOS opens a file of a write-protected disk and fails only when it is written.
    file.fd = OpenDosFile(file.name, OpenIntent::ReadOnly, LinkPolicy::Follow, code, file.hostPath);
    file.writeProtected = file.fd >= 0;
  }
  file.recordSize = recordSize;
  return file.fd >= 0 || Fail(code);
}

// `created` and its identity are left as they were. Emptying a file keeps its inode, so Erase
// still recognises one that RewriteNew made.
bool Rewrite(RecordFile& file, int recordSize, LinkPolicy links) {
  CloseBeforeReuse(file);
  file.writeProtected = false;
  if (recordSize < 1) return Fail(kInvalidHandle);
  int code = 0;
  file.fd = OpenDosFile(file.name, OpenIntent::Create, links, code);
  file.recordSize = recordSize;
  return file.fd >= 0 || Fail(code);
}

bool RewriteNew(RecordFile& file, int recordSize) {
  CloseBeforeReuse(file);
  // Cleared before the attempt, so a failed create does not leave the identity of an earlier file
  // in force.
  file.created = false;
  file.writeProtected = false;
  if (recordSize < 1) return Fail(kInvalidHandle);
  int code = 0;
  file.fd = OpenDosFile(file.name, OpenIntent::CreateNew, LinkPolicy::NoFollow, code);
  file.recordSize = recordSize;
  if (file.fd < 0) return Fail(code);
  // Without its identity (fstat failed) the file is never erased: no inode is 0.
  struct stat info {};
  // Asked of the descriptor, not the name, so the identity is that of the file just made even if
  // the name is changed meanwhile.
  const bool known = fstat(file.fd, &info) == 0;
  file.created = true;
  file.createdDevice = known ? info.st_dev : 0;
  file.createdInode = known ? info.st_ino : 0;
  return true;
}

namespace {

// Fills `record` from the file's position; 100 when the file ends first.
bool ReadExactly(RecordFile& file, std::span<std::uint8_t> record) {
  // A read may return fewer bytes than asked, so it repeats until full. With 100 bytes left and a
  // 128-byte record, the first read gives 100, the next 0, and the call fails with 100; the
  // position stays at the end and `record` is partly overwritten.
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t count =
        FaultInjected(FaultKind::Read) ? -1 : read(file.fd, record.data() + done, record.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return Fail(CodeFromErrno(errno, Operation::Read));
    if (count == 0) return Fail(kDiskReadError);
    done += static_cast<std::size_t>(count);
  }
  return true;
}

}  // namespace

bool ReadRecord(RecordFile& file, std::span<std::uint8_t> record) {
  if (file.fd < 0) return Fail(kFileNotOpen);
  if (record.size() != static_cast<std::size_t>(file.recordSize)) return Fail(kDiskReadError);
  return ReadExactly(file, record);
}

bool ReadRecords(RecordFile& file, std::span<std::uint8_t> records) {
  if (file.fd < 0) return Fail(kFileNotOpen);
  // The test for a size below 1 comes first because the remainder would divide by zero on a
  // variable never opened with a size. With 128-byte records, 384 bytes pass as three records and
  // 300 are refused; an empty span succeeds without reading.
  if (file.recordSize < 1 || records.size() % static_cast<std::size_t>(file.recordSize) != 0) {
    return Fail(kDiskReadError);
  }
  return ReadExactly(file, records);
}

bool WriteRecord(RecordFile& file, std::span<const std::uint8_t> record) {
  if (file.fd < 0) return Fail(kFileNotOpen);
  // Answered from the mark Reset left, before anything is written; the descriptor was opened for
  // reading only.
  if (file.writeProtected) return Fail(kWriteProtected);
  if (record.size() != static_cast<std::size_t>(file.recordSize)) return Fail(kDiskWriteError);
  const std::string_view bytes(reinterpret_cast<const char*>(record.data()), record.size());
  if (const int error = WriteAllBytes(file.fd, bytes); error != 0) return Fail(CodeFromErrno(error, Operation::Write));
  return true;
}

// Errors also answer true, so a loop that reads until Eof ends instead of spinning; the pending
// code tells the two cases apart.
bool Eof(RecordFile& file) {
  if (file.fd < 0) {
    Fail(kFileNotOpen);
    return true;
  }
  struct stat info {};
  // Moving by 0 from the current position only reports it, so the next read is not disturbed.
  const off_t position = lseek(file.fd, 0, SEEK_CUR);
  if (position < 0 || fstat(file.fd, &info) != 0) {
    Fail(CodeFromErrno(errno, Operation::Read));
    return true;
  }
  return position >= info.st_size;
}

std::int32_t FileSize(RecordFile& file) {
  struct stat info {};
  if (file.fd < 0) {
    Fail(kFileNotOpen);
    return 0;
  }
  if (fstat(file.fd, &info) != 0) {
    Fail(CodeFromErrno(errno, Operation::Read));
    return 0;
  }
  // A partial record at the end is not counted: 300 bytes at 128 per record give 2. Eof is still
  // false after those two, at position 256, and the next ReadRecord gives 100.
  return static_cast<std::int32_t>(info.st_size / file.recordSize);
}

bool Commit(RecordFile& file) {
  if (file.fd < 0) return Fail(kFileNotOpen);
  if (FaultInjected(FaultKind::Sync) || fsync(file.fd) != 0) return Fail(CodeFromErrno(errno, Operation::Write));
  return true;
}

bool Close(RecordFile& file) {
  if (file.fd < 0) return Fail(kFileNotOpen);
  const int result = CloseCounted(file.fd);
  // Forgotten before the result is judged, so the variable counts as closed even when an error is
  // reported. An interrupted close is taken as done.
  file.fd = -1;
  if (result != 0 && errno != EINTR) return Fail(CodeFromErrno(errno, Operation::Write));
  return true;
}

bool Erase(RecordFile& file) {
  CloseBeforeReuse(file);
  Host& host = CurrentHost();
  const Resolved target = host.Resolve(file.name, Want::Entry);
  if (target.code != 0) return Fail(target.code);
  struct stat info {};
  // lstat looks at a link itself, which is what unlink removes.
  if (lstat(target.hostPath.c_str(), &info) != 0) return Fail(kFileNotFound);
  // Both numbers are compared because an inode number is unique only within its device.
  if (file.created && (info.st_dev != file.createdDevice || info.st_ino != file.createdInode)) {
    return Fail(kAccessDenied);  // the name now holds someone else's file
  }
  if (S_ISDIR(info.st_mode)) return Fail(kAccessDenied);
  // The host's unlink asks for permission on the directory, not the file, so this test is what
  // keeps a read-only file from being erased. Links are exempt, as their own mode bits say nothing
  // about the target.
  if (S_ISREG(info.st_mode) && (info.st_mode & kWriteBits) == 0) return Fail(kAccessDenied);
  if (FaultInjected(FaultKind::Remove) || unlink(target.hostPath.c_str()) != 0) {
    return Fail(CodeFromErrno(errno, Operation::Other));
  }
  host.ForgetListing(target.hostDirectory);
  return true;
}

EntryType TypeOf(std::string_view name) {
  const Resolved target = CurrentHost().Resolve(name, Want::Entry);
  if (target.code != 0 || !target.exists) return EntryType::Missing;
  struct stat info {};
  // lstat before stat separates the two failures: no entry at all is Missing, while a link whose
  // target cannot be reached is Other.
  if (lstat(target.hostPath.c_str(), &info) != 0) return EntryType::Missing;
  if (stat(target.hostPath.c_str(), &info) != 0) return EntryType::Other;  // a dangling link
  return S_ISREG(info.st_mode) ? EntryType::Regular : EntryType::Other;
}

int LookUpEntry(std::string_view name, bool& exists) {
  // With NewEntry a free name in an existing directory resolves with code 0, so `exists` alone
  // tells it from a taken one.
  const Resolved target = CurrentHost().Resolve(name, Want::NewEntry);
  exists = target.code == 0 && target.exists;
  return target.code;
}

bool MayCreateIn(std::string_view directory) {
  const Resolved target = CurrentHost().Resolve(directory, Want::Directory);
  // Adding an entry needs both write and search permission on the directory. AT_EACCESS asks for
  // the effective user, the one a real create would be judged by.
  return target.code == 0 && faccessat(AT_FDCWD, target.hostPath.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool Rename(RecordFile& file, std::string_view newName) {
  Resolved from;
  Resolved to;
  if (!ResolveRename(file, newName, from, to)) return false;
  if (to.exists) {
    if (to.hostPath == from.hostPath) return true;  // the same entry under its own name
    return Fail(kAccessDenied);
  }
  // RENAME_NOREPLACE has the kernel refuse a taken target in the same step, which covers an entry
  // made after the name was resolved.
  if (FaultInjected(FaultKind::Rename) ||
      renameat2(AT_FDCWD, from.hostPath.c_str(), AT_FDCWD, to.hostPath.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return Fail(CodeFromErrno(errno, Operation::Other));
    // A file system without the no-replace rename: look first, then rename.
    struct stat info {};
    // lstat also finds a dangling link, which rename would otherwise replace.
    if (lstat(to.hostPath.c_str(), &info) == 0) return Fail(kAccessDenied);
    if (rename(from.hostPath.c_str(), to.hostPath.c_str()) != 0) return Fail(CodeFromErrno(errno, Operation::Other));
  }
  return FinishRename(file, newName, from, to);
}

bool RenameReplacing(RecordFile& file, std::string_view newName) {
  Resolved from;
  Resolved to;
  if (!ResolveRename(file, newName, from, to)) return false;
  if (to.exists) {
    struct stat info {};
    // rename would replace a read-only file without asking, so the DOS rule is applied here. A
    // link at the target is judged as a link and is itself replaced, leaving what it points to
    // alone.
    if (lstat(to.hostPath.c_str(), &info) == 0 &&
        (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && (info.st_mode & kWriteBits) == 0))) {
      return Fail(kAccessDenied);
    }
  }
  if (FaultInjected(FaultKind::Rename) || rename(from.hostPath.c_str(), to.hostPath.c_str()) != 0) {
    return Fail(CodeFromErrno(errno, Operation::Other));
  }
  return FinishRename(file, newName, from, to);
}

}  // namespace vexa::dos
