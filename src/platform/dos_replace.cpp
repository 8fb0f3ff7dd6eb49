// All-or-nothing writing of files on the host: exclusive temporary files, complete writes,
// fsync of files and directory, renames with a rollback, and new files created whole.
#include "platform/dos_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_errors.h"
#include "platform/dos_faults.h"
#include "platform/dos_files.h"
#include "platform/dos_host.h"
#include "platform/dos_modes.h"
#include "platform/unique_fd.h"

namespace vexa::dos {
namespace {

int Code(Operation operation) { return CodeFromErrno(errno, operation); }

// The final component of a host path.
std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A hidden scratch name in the directory: ".vexa-<role>-<pid>-<n>-<base>".
std::string ScratchName(const ReplaceGroup& group, std::string_view role, const std::string& target, unsigned n) {
  std::string name = ".vexa-" + std::string(role) + "-" + std::to_string(getpid()) + "-" + std::to_string(n) + "-";
  name += BaseName(target);
  return group.directory + (group.directory.ends_with('/') ? "" : "/") + name;
}

// Every byte to the file; 0 or the code (a write that makes no progress is a full disk).
int WriteAll(const UniqueFd& fd, std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const int error = WriteAllBytes(fd.Get(), text);
  return error == 0 ? 0 : CodeFromErrno(error, Operation::Write);
}

// Syncs and closes the file; a failure of either is the result (the data may not be on disk).
int SyncAndClose(UniqueFd& fd) {
  int code = 0;
  if (FaultInjected(FaultKind::Sync) || ::fsync(fd.Get()) != 0) code = Code(Operation::Write);
  if (CloseCounted(fd.Release()) != 0 && code == 0) code = Code(Operation::Write);
  return code;
}

// Syncs a directory, so that the names made, renamed and removed in it are on the disk.
int SyncDirectory(const std::string& directory) {
  const UniqueFd fd(FaultInjected(FaultKind::Open) ? -1 : ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return Code(Operation::Other);
  // A file system that cannot sync a directory (EINVAL) keeps its entries by other means.
  if ((FaultInjected(FaultKind::Sync) || ::fsync(fd.Get()) != 0) && errno != EINVAL) return Code(Operation::Write);
  return 0;
}

// Creates a fresh scratch file for a target; its path goes to `path`.
int CreateScratch(const ReplaceGroup& group, std::string_view role, const std::string& target, mode_t mode,
                  std::string& path, UniqueFd& fd) {
  for (unsigned n = 0; n < 1000; ++n) {
    path = ScratchName(group, role, target, n);
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    fd.Reset(FaultInjected(FaultKind::Open) ? -1 : ::open(path.c_str(), kFlags, mode));
    if (fd) return 0;
    if (errno != EEXIST) {
      path.clear();
      return Code(Operation::Open);
    }
  }
  path.clear();
  return kAccessDenied;
}

// Copies the rest of `in` to `out`; 0 or the code.
int CopyContents(const UniqueFd& in, const UniqueFd& out) {
  std::uint8_t buffer[16384];
  for (;;) {
    const ssize_t n = FaultInjected(FaultKind::Read) ? -1 : ::read(in.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Code(Operation::Read);
    if (n == 0) return 0;
    if (const int code = WriteAll(out, std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n))); code != 0) {
      return code;
    }
  }
}

// A synced copy of source under a fresh scratch name, for file systems without hard links.
// Opened without waiting, so a fifo put in the file's place cannot hang the save.
int CopyToScratch(const ReplaceGroup& group, const std::string& source, std::string& path) {
  const UniqueFd in(FaultInjected(FaultKind::Open) ? -1 : ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in) return Code(Operation::Open);
  struct stat info {};
  if (::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return kAccessDenied;
  UniqueFd out;
  int code = CreateScratch(group, "keep", source, info.st_mode & 07777, path, out);
  if (code == 0) code = CopyContents(in, out);
  if (out) {
    const int closed = SyncAndClose(out);
    if (code == 0) code = closed;
  }
  if (code != 0 && !path.empty()) {
    ::unlink(path.c_str());
    path.clear();
  }
  return code;
}

// A second name for the target's old contents: a hard link, else a copy. A target that is no
// regular file (a directory, a fifo, a device, a dangling link) is refused and never opened,
// so nothing can hang on it or be replaced.
int KeepOne(ReplaceGroup& group, ReplacedFile& file) {
  struct stat info {};
  if (::lstat(file.target.c_str(), &info) != 0) {
    if (errno == ENOENT) return 0;  // nothing to keep: the target will be new
    return Code(Operation::Other);
  }
  if (::stat(file.target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return kAccessDenied;
  file.existed = true;
  for (unsigned n = 0; n < 1000; ++n) {
    const std::string path = ScratchName(group, "keep", file.target, n);
    if (!FaultInjected(FaultKind::Rename) && ::link(file.target.c_str(), path.c_str()) == 0) {
      file.keep = path;
      return 0;
    }
    if (errno == EEXIST) continue;
    if (errno == EPERM || errno == EXDEV || errno == EMLINK || errno == ENOTSUP || errno == EOPNOTSUPP) break;
    return Code(Operation::Other);
  }
  return CopyToScratch(group, file.target, file.keep);
}

// Puts the old contents (or the absence) of the first `count` files back after a failed commit.
void RollBack(ReplaceGroup& group, std::size_t count) {
  for (std::size_t i = count; i-- > 0;) {
    ReplacedFile& file = group.files[i];
    if (!file.existed) {
      ::unlink(file.target.c_str());
    } else if (!file.keep.empty() && ::rename(file.keep.c_str(), file.target.c_str()) == 0) {
      file.keep.clear();
    }
  }
  SyncDirectory(group.directory);
}

// Creates one file new, writes it whole and syncs it; 0 or the code. On a failure the file is
// removed again.
int CreateOneWhole(const std::string& path, std::span<const std::uint8_t> bytes) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd fd(FaultInjected(FaultKind::Open) ? -1 : ::open(path.c_str(), kFlags, 0666));
  if (!fd) return Code(Operation::Open);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  int error = WriteAllBytes(fd.Get(), text);
  if (error == 0 && (FaultInjected(FaultKind::Sync) || ::fsync(fd.Get()) != 0)) error = errno;
  if (CloseCounted(fd.Release()) != 0 && error == 0) error = errno;
  if (error == 0) return 0;
  ::unlink(path.c_str());
  return CodeFromErrno(error, Operation::Write);
}

}  // namespace

int AddReplacedFile(ReplaceGroup& group, std::string_view name, std::string_view backupName) {
  Host& host = CurrentHost();
  const Resolved resolved = host.Resolve(name, Want::NewEntry);
  group.directory = resolved.hostDirectory;
  ReplacedFile file;
  file.target = resolved.hostPath;
  int code = resolved.code;
  if (code == 0 && !backupName.empty()) {
    const Resolved backup = host.Resolve(backupName, Want::NewEntry);
    file.backup = backup.hostPath;
    code = backup.code;
  }
  group.files.push_back(file);
  return code;
}

int KeepOriginals(ReplaceGroup& group) {
  for (ReplacedFile& file : group.files) {
    const int code = KeepOne(group, file);
    if (code != 0) return code;
  }
  return 0;
}

int WriteReplacement(ReplaceGroup& group, std::size_t index, std::span<const std::uint8_t> contents) {
  ReplacedFile& file = group.files.at(index);
  struct stat info {};
  const mode_t mode = ::stat(file.target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0666;
  UniqueFd fd;
  int code = CreateScratch(group, "new", file.target, mode, file.temp, fd);
  if (code != 0) return code;
  // The creation mask may have narrowed the old file's bits: set them exactly (where the file
  // system keeps modes at all; on FAT and the like the new file simply has its usual mode).
  if (file.existed && SetCreatedFileMode(fd.Get(), mode) != 0) code = Code(Operation::Other);
  if (code == 0) code = WriteAll(fd, contents);
  const int closed = SyncAndClose(fd);
  return code != 0 ? code : closed;
}

int CommitGroup(ReplaceGroup& group) {
  for (std::size_t i = 0; i < group.files.size(); ++i) {
    ReplacedFile& file = group.files[i];
    if (FaultInjected(FaultKind::Rename) || ::rename(file.temp.c_str(), file.target.c_str()) != 0) {
      const int code = Code(Operation::Other);
      RollBack(group, i);
      return code;
    }
    file.temp.clear();
  }
  const int code = SyncDirectory(group.directory);
  if (code != 0) RollBack(group, group.files.size());
  return code;
}

int MoveKeptFile(ReplaceGroup& group, std::size_t index) {
  ReplacedFile& file = group.files.at(index);
  if (file.keep.empty() || file.backup.empty()) return 0;
  if (FaultInjected(FaultKind::Rename) || ::rename(file.keep.c_str(), file.backup.c_str()) != 0) {
    return Code(Operation::Other);
  }
  file.keep.clear();
  return SyncDirectory(group.directory);
}

void DiscardGroup(ReplaceGroup& group) {
  for (ReplacedFile& file : group.files) {
    if (!file.temp.empty()) ::unlink(file.temp.c_str());
    if (!file.keep.empty()) ::unlink(file.keep.c_str());
    file.temp.clear();
    file.keep.clear();
  }
  if (!group.directory.empty()) CurrentHost().ForgetListing(group.directory);
}

int CreateFilesWhole(std::span<const NewFile> files) {
  Host& host = CurrentHost();
  std::vector<std::string> paths;
  std::string directory;
  for (const NewFile& file : files) {
    const Resolved resolved = host.Resolve(file.name, Want::NewEntry);
    if (resolved.code != 0) return resolved.code;
    paths.push_back(resolved.hostPath);
    directory = resolved.hostDirectory;
  }
  int code = 0;
  std::size_t written = 0;
  while (code == 0 && written < files.size()) {
    code = CreateOneWhole(paths[written], files[written].bytes);
    if (code == 0) ++written;
  }
  if (code == 0) code = SyncDirectory(directory);
  if (code != 0) {
    for (std::size_t i = 0; i < written; ++i) ::unlink(paths[i].c_str());
  }
  if (!directory.empty()) host.ForgetListing(directory);
  return code;
}

}  // namespace vexa::dos
