// All-or-nothing replacement of catalogue files with POSIX calls on host paths: exclusive
// temporary files, complete writes, fsync of files and directory, renames with a rollback.
#include "catalog/safe_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/dos_errors.h"
#include "platform/dos_faults.h"
#include "platform/dos_modes.h"

namespace vexa::catalog {
namespace {

using dos::FaultInjected;
using dos::FaultKind;
using dos::Operation;

int Code(Operation operation) { return dos::CodeFromErrno(errno, operation); }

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

// Writes all of bytes to fd, continuing after short writes and interruptions.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = FaultInjected(FaultKind::Write) ? -1 : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Code(Operation::Write);
    }
    if (n == 0) return dos::kDiskWriteError;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Syncs and closes fd; a failure of either is the result (the data may not be on disk).
int SyncAndClose(int fd) {
  int code = 0;
  if (FaultInjected(FaultKind::Sync) || ::fsync(fd) != 0) code = Code(Operation::Write);
  if (dos::CloseCounted(fd) != 0 && code == 0) code = Code(Operation::Write);
  return code;
}

// Creates a fresh scratch file for a target; its path goes to `path`.
int CreateScratch(const ReplaceGroup& group, std::string_view role, const std::string& target, mode_t mode,
                  std::string& path, int& fd) {
  for (unsigned n = 0; n < 1000; ++n) {
    path = ScratchName(group, role, target, n);
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    fd = FaultInjected(FaultKind::Open) ? -1 : ::open(path.c_str(), kFlags, mode);
    if (fd >= 0) return 0;
    if (errno != EEXIST) {
      path.clear();
      return Code(Operation::Open);
    }
  }
  path.clear();
  return dos::kAccessDenied;
}

// A synced copy of source under a fresh scratch name, for file systems without hard links.
// Opened without waiting, so a fifo put in the file's place cannot hang the save.
int CopyToScratch(const ReplaceGroup& group, const std::string& source, std::string& path) {
  const int in = FaultInjected(FaultKind::Open) ? -1 : ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return Code(Operation::Open);
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return dos::kAccessDenied;
  }
  const mode_t mode = info.st_mode & 07777;
  int out = -1;
  int code = CreateScratch(group, "keep", source, mode, path, out);
  std::uint8_t buffer[16384];
  while (code == 0) {
    const ssize_t n = FaultInjected(FaultKind::Read) ? -1 : ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) code = Code(Operation::Read);
    if (n <= 0) break;
    code = WriteAll(out, std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
  }
  ::close(in);
  if (out >= 0) {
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
  if (::stat(file.target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return dos::kAccessDenied;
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

int SyncDirectory(const std::string& directory) {
  const int fd = FaultInjected(FaultKind::Open) ? -1 : ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Code(Operation::Other);
  int code = 0;
  // A file system that cannot sync a directory (EINVAL) keeps its entries by other means.
  if ((FaultInjected(FaultKind::Sync) || ::fsync(fd) != 0) && errno != EINVAL) code = Code(Operation::Write);
  ::close(fd);
  return code;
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

}  // namespace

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
  int fd = -1;
  int code = CreateScratch(group, "new", file.target, mode, file.temp, fd);
  if (code != 0) return code;
  // The creation mask may have narrowed the old file's bits: set them exactly (where the file
  // system keeps modes at all; on FAT and the like the new file simply has its usual mode).
  if (file.existed && dos::SetCreatedFileMode(fd, mode) != 0) code = Code(Operation::Other);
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

int MoveKeptFile(ReplaceGroup& group, std::size_t index, const std::string& to) {
  ReplacedFile& file = group.files.at(index);
  if (file.keep.empty()) return 0;
  if (FaultInjected(FaultKind::Rename) || ::rename(file.keep.c_str(), to.c_str()) != 0) return Code(Operation::Other);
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
}

}  // namespace vexa::catalog
