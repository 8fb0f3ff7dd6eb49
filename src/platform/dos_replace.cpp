// The commit of a group of files on the host: exclusive temporary files, complete writes, fsync
// of files and directory, the intent file, renames with a rollback.
#include "platform/dos_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_errors.h"
#include "platform/dos_faults.h"
#include "platform/dos_files.h"
#include "platform/dos_host.h"
#include "platform/dos_intent.h"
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

std::string InDirectory(const ReplaceGroup& group, std::string_view name) {
  return group.directory + (group.directory.ends_with('/') ? "" : "/") + std::string(name);
}

// The name of a host path as the intent gives it: relative to the group's directory.
std::string IntentName(const ReplaceGroup& group, const std::string& path) {
  const std::string prefix = InDirectory(group, "");
  return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
}

// The number of the next scratch name: never the same twice in a process, so no name of one
// commit can be taken for another's.
unsigned NextScratchNumber() {
  static unsigned next = 0;
  return next++;
}

// A hidden scratch name in the directory: ".vexa-<role>-<pid>.<start>-<n>-<base of target>".
std::string ScratchPath(const ReplaceGroup& group, std::string_view role, const std::string& target) {
  const intent::ScratchName name = intent::OwnScratchName(role, NextScratchNumber(), BaseName(target));
  return InDirectory(group, intent::FormatScratchName(name));
}

// Every byte to the file; 0 or the code (a write that makes no progress is a full disk).
int WriteAll(const UniqueFd& fd, std::string_view bytes) {
  const int error = WriteAllBytes(fd.Get(), bytes);
  return error == 0 ? 0 : CodeFromErrno(error, Operation::Write);
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Asks the kernel to begin writing the file's dirty pages now, without waiting; only a head
// start for the fsync that follows (which alone makes them durable), so its result is ignored.
void StartWriteback(int fd) { (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

// Syncs and closes the file; a failure of either is the result (the data may not be on disk).
int SyncAndClose(UniqueFd& fd) {
  int code = 0;
  if (FaultInjected(FaultKind::Sync) || ::fsync(fd.Get()) != 0) code = Code(Operation::Write);
  if (CloseCounted(fd.Release()) != 0 && code == 0) code = Code(Operation::Write);
  return code;
}

// Removes a scratch name (errors ignored: it is ours, and a later recovery removes it).
void RemoveScratch(std::string& path) {
  if (path.empty()) return;
  UnfailingOperation();
  ::unlink(path.c_str());
  path.clear();
}

// Creates a fresh scratch file for a target; its path goes to `path`.
int CreateScratch(const ReplaceGroup& group, std::string_view role, const std::string& target, mode_t mode,
                  std::string& path, UniqueFd& fd) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    path = ScratchPath(group, role, target);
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
  char buffer[16384];
  for (;;) {
    const ssize_t n = FaultInjected(FaultKind::Read) ? -1 : ::read(in.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Code(Operation::Read);
    if (n == 0) return 0;
    if (const int code = WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(n))); code != 0) return code;
  }
}

// A synced copy of source under a fresh scratch name for `target`, for file systems without
// hard links. Opened without waiting, so a fifo put in the file's place cannot hang the save.
int CopyToScratch(const ReplaceGroup& group, std::string_view role, const std::string& source,
                  const std::string& target, std::string& path) {
  const UniqueFd in(FaultInjected(FaultKind::Open) ? -1 : ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in) return Code(Operation::Open);
  struct stat info {};
  if (::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return kAccessDenied;
  UniqueFd out;
  int code = CreateScratch(group, role, target, info.st_mode & 07777, path, out);
  if (code == 0) code = CopyContents(in, out);
  if (out) {
    const int closed = SyncAndClose(out);
    if (code == 0) code = closed;
  }
  if (code != 0) RemoveScratch(path);
  return code;
}

bool NoHardLinks(int error) {
  return error == EPERM || error == EXDEV || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP;
}

// A second name of `source` for `target` under the role: a hard link, else a synced copy.
int SecondName(const ReplaceGroup& group, std::string_view role, const std::string& source, const std::string& target,
               std::string& path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string candidate = ScratchPath(group, role, target);
    if (!FaultInjected(FaultKind::Rename) && ::link(source.c_str(), candidate.c_str()) == 0) {
      path = candidate;
      return 0;
    }
    if (errno == EEXIST) continue;
    if (NoHardLinks(errno)) break;
    return Code(Operation::Other);
  }
  return CopyToScratch(group, role, source, target, path);
}

// The contents of a scratch file made durable and measured for the intent.
int SyncAndMeasure(const std::string& path, ReplacedFile& file) {
  UniqueFd fd(FaultInjected(FaultKind::Open) ? -1 : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return Code(Operation::Open);
  if (FaultInjected(FaultKind::Sync) || ::fsync(fd.Get()) != 0) return Code(Operation::Write);
  fd.Reset();
  intent::Contents contents;
  if (const int code = intent::ReadContents(path, contents); code != 0) return code;
  file.size = contents.size;
  file.sum = contents.sum;
  return 0;
}

// Puts the old contents (or the absence) of the files renamed so far back, last first.
void RollBack(ReplaceGroup& group) {
  bool changed = false;
  for (std::size_t i = group.files.size(); i-- > 0;) {
    ReplacedFile& file = group.files[i];
    if (!file.renamed) continue;
    changed = true;
    UnfailingOperation();
    if (!file.existed) {
      ::unlink(file.target.c_str());
    } else if (!file.keep.empty() && ::rename(file.keep.c_str(), file.target.c_str()) == 0) {
      file.keep.clear();
    }
    file.renamed = false;
  }
  if (changed) intent::SyncDirectory(group.directory);
}

intent::Intent IntentOf(const ReplaceGroup& group) {
  intent::Intent written;
  written.replaces = group.replaces;
  for (const ReplacedFile& file : group.files) {
    if (file.temp.empty() && !file.removes) continue;
    written.files.push_back({IntentName(group, file.target), IntentName(group, file.temp),
                             IntentName(group, file.keep), file.existed, {file.size, file.sum}});
  }
  return written;
}

// The intent under a fresh name of the directory, written whole and synced.
int WriteIntent(ReplaceGroup& group) {
  const std::string text = intent::EncodeIntent(IntentOf(group));
  const std::string token = intent::SafeToken(group.family);
  for (int attempt = 0; attempt < 1000 && group.intent.empty(); ++attempt) {
    const intent::ScratchName name = intent::OwnScratchName("intent", NextScratchNumber(), token);
    const std::string path = InDirectory(group, intent::FormatScratchName(name));
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(FaultInjected(FaultKind::Open) ? -1 : ::open(path.c_str(), kFlags, 0600));
    if (!fd && errno == EEXIST) continue;
    if (!fd) return Code(Operation::Open);
    group.intent = path;
    int code = WriteAll(fd, text);
    const int closed = SyncAndClose(fd);
    if (code == 0) code = closed;
    if (code != 0) RemoveScratch(group.intent);
    return code;
  }
  return group.intent.empty() ? kAccessDenied : 0;
}

int RenameInPlace(const ReplaceGroup& group, const ReplacedFile& file) {
  if (FaultInjected(FaultKind::Rename)) return -1;
  if (group.replaces) return ::rename(file.temp.c_str(), file.target.c_str());
  return intent::RenameNoReplace(file.temp, file.target);
}

// A target to be removed, gone; one already gone counts as removed.
int RemoveInPlace(const ReplacedFile& file) {
  if (FaultInjected(FaultKind::Remove)) return -1;
  return ::unlink(file.target.c_str()) == 0 || errno == ENOENT ? 0 : -1;
}

// The renames and removals, in order; 0 or the code of the first that failed.
int RenameAll(ReplaceGroup& group) {
  for (ReplacedFile& file : group.files) {
    if (file.removes) {
      if (RemoveInPlace(file) != 0) return Code(Operation::Other);
      file.renamed = true;
      continue;
    }
    if (file.temp.empty()) continue;
    if (RenameInPlace(group, file) != 0) return Code(Operation::Other);
    file.temp.clear();
    file.renamed = true;
  }
  return 0;
}

}  // namespace

int AddReplacedFile(ReplaceGroup& group, std::string_view name) {
  const Resolved resolved = CurrentHost().Resolve(name, Want::NewEntry);
  if (resolved.code == 0 || group.directory.empty()) group.directory = resolved.hostDirectory;
  ReplacedFile file;
  file.target = resolved.hostPath;
  group.files.push_back(file);
  return resolved.code;
}

int KeepOriginal(ReplaceGroup& group, std::size_t index) {
  ReplacedFile& file = group.files.at(index);
  struct stat info {};
  if (::lstat(file.target.c_str(), &info) != 0) {
    if (errno == ENOENT) return 0;  // nothing to keep: the target will be new
    return Code(Operation::Other);
  }
  // A link is followed to what it names (only then a second look).
  if (S_ISLNK(info.st_mode) && ::stat(file.target.c_str(), &info) != 0) return kAccessDenied;
  if (!S_ISREG(info.st_mode)) return kAccessDenied;
  file.existed = true;
  file.mode = info.st_mode & 07777;
  return SecondName(group, "keep", file.target, file.target, file.keep);
}

int KeepOriginals(ReplaceGroup& group) {
  for (std::size_t i = 0; i < group.files.size(); ++i) {
    if (const int code = KeepOriginal(group, i); code != 0) return code;
  }
  return 0;
}

int WriteReplacement(ReplaceGroup& group, std::size_t index, std::span<const std::uint8_t> contents) {
  ReplacedFile& file = group.files.at(index);
  RemoveScratch(file.temp);
  file.removes = false;
  // The old file's bits as KeepOriginal saw them; a target not kept is looked at here.
  struct stat info {};
  mode_t mode = file.existed ? static_cast<mode_t>(file.mode) : 0666;
  if (!file.existed && ::stat(file.target.c_str(), &info) == 0) mode = info.st_mode & 07777;
  UniqueFd fd;
  int code = CreateScratch(group, "new", file.target, mode, file.temp, fd);
  if (code != 0) return code;
  // The creation mask may have narrowed the old file's bits: set them exactly (where the file
  // system keeps modes at all; on FAT and the like the new file simply has its usual mode).
  if (file.existed && SetCreatedFileMode(fd.Get(), mode) != 0) code = Code(Operation::Other);
  if (code == 0) code = WriteAll(fd, AsText(contents));
  // The disk starts writing while the contents are summed and the next files are written; the
  // commit syncs the file before anything depends on it.
  if (code == 0) StartWriteback(fd.Get());
  const intent::Contents measured = intent::ContentsOf(contents);
  if (code == 0) group.unsynced.push_back(std::move(fd));
  file.size = measured.size;
  file.sum = measured.sum;
  return code;
}

int TakeContentsOf(ReplaceGroup& group, std::size_t index, std::size_t from) {
  ReplacedFile& file = group.files.at(index);
  RemoveScratch(file.temp);
  file.removes = false;
  struct stat info {};
  const std::string& source = group.files.at(from).target;
  if (::stat(source.c_str(), &info) != 0) return errno == ENOENT ? kFileNotFound : Code(Operation::Other);
  if (!S_ISREG(info.st_mode)) return kAccessDenied;
  int code = SecondName(group, "bak", source, file.target, file.temp);
  if (code == 0) code = SyncAndMeasure(file.temp, file);
  if (code != 0) RemoveScratch(file.temp);
  return code;
}

void RemoveAtCommit(ReplaceGroup& group, std::size_t index) {
  ReplacedFile& file = group.files.at(index);
  RemoveScratch(file.temp);
  file.removes = file.existed && !file.keep.empty();
}

void ForgetChange(ReplaceGroup& group, std::size_t index) {
  ReplacedFile& file = group.files.at(index);
  RemoveScratch(file.temp);
  file.removes = false;
}

namespace {

// Syncs and closes every file written for the group and not yet synced; 0 or the first failure.
int SyncWrittenFiles(ReplaceGroup& group) {
  int code = 0;
  for (UniqueFd& fd : group.unsynced) {
    const int synced = SyncAndClose(fd);
    if (code == 0) code = synced;
  }
  group.unsynced.clear();
  return code;
}

}  // namespace

int CommitGroup(ReplaceGroup& group) {
  // The new contents are on the disk before the intent that names them.
  int code = SyncWrittenFiles(group);
  if (code == 0) code = WriteIntent(group);
  // The temporary files' names and the intent reach the disk before anything is renamed.
  if (code == 0) code = intent::SyncDirectory(group.directory);
  if (code == 0) code = RenameAll(group);
  if (code == 0) code = intent::SyncDirectory(group.directory);
  if (code != 0) RollBack(group);
  RemoveScratch(group.intent);
  return code;
}

void DiscardGroup(ReplaceGroup& group) {
  group.unsynced.clear();  // closed unsynced: their names go below
  for (ReplacedFile& file : group.files) {
    RemoveScratch(file.temp);
    RemoveScratch(file.keep);
  }
  RemoveScratch(group.intent);
  if (!group.directory.empty()) CurrentHost().ForgetListing(group.directory);
}

}  // namespace vexa::dos
