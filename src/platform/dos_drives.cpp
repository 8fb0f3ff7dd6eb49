// Drive selection, current directories, change and make directory, free space, the date and
// the start-up directory, each acting on the current host and leaving its failures pending.
#include "platform/dos_drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <ctime>

#include "platform/dos_errors.h"
#include "platform/dos_faults.h"
#include "platform/dos_names.h"

namespace vexa::dos {

namespace {

// Drive and directory calls of the DOS layer, all working on CurrentHost(). Paths go through
// Host::Resolve or DriveRoot before the host file system is touched, and most failures are left
// with SetResult while the return value only says that something went wrong. Drive numbers come in
// two forms: SelectDisk and DriveStatus count from 0 for A, while CurrentDirectory and DiskFree
// take 0 as the current drive and 1 as A. RememberStartupDirectory has to run before
// ReturnToStartupDirectory.
std::string DirectoryText(int drive, const std::vector<std::string>& components) {
  std::string text;
  text.push_back(static_cast<char>('A' + drive));
  text += ":\\";
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text.push_back('\\');
    text += components[i];
  }
  return text;
}

// One directory of a host path made when it is missing (owner only); 0 or the code.
int MakeMissingDirectory(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : kPathNotFound;
  // The fault switch is asked only once stat has found the name missing, so levels that already
  // exist are not counted as MakeDir operations.
  if (errno == ENOENT && !FaultInjected(FaultKind::MakeDir) && (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)) {
    return 0;
  }
  // ENOENT is caught here because the shared table would turn it into 2, not 3.
  return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : CodeFromErrno(errno, Operation::Write);
}

}  // namespace

void ResetDisk() { CurrentHost().ForgetListings(); }

int SelectDisk(int drive) {
  Host& host = CurrentHost();
  // Has to come first: a drive it refuses must not be used as an index into Drives() below.
  if (!host.SetCurrentDrive(drive)) {
    host.SetResult(kInvalidDrive);
  } else if (!host.Drives()[static_cast<std::size_t>(drive)].mapped) {
    host.SetResult(kInvalidDrive);
  }
  return host.DriveCount();
}

int CurrentDisk() { return CurrentHost().CurrentDrive(); }

int LogicalDriveCount() { return CurrentHost().DriveCount(); }

std::string CurrentDirectory(int drive) {
  Host& host = CurrentHost();
  // 3 gives index 2, drive C; a negative number falls to the range check below.
  const int index = drive == 0 ? host.CurrentDrive() : drive - 1;
  if (index < 0 || index >= kDriveLetters) {
    host.SetResult(kInvalidDrive);
    return "?:\\";
  }
  int code = 0;
  host.DriveRoot(index, code);  // a changed medium starts at its root
  if (code != 0) {
    host.SetResult(code);
    return DirectoryText(index, {});
  }
  return DirectoryText(index, host.CurrentComponents(index));
}

bool ChangeDirectory(std::string_view path) {
  Host& host = CurrentHost();
  const DosPath parsed = ParseDosPath(path);
  if (parsed.drive >= 0) {
    SelectDisk(parsed.drive);  // an unmapped drive leaves 15 pending
    // SelectDisk returns the drive count, not success, so the mapping is tested again here, with
    // the range test first to protect the index.
    if (parsed.drive >= kDriveLetters || !host.Drives()[static_cast<std::size_t>(parsed.drive)].mapped) return false;
    if (!parsed.absolute && parsed.components.empty()) return true;
  } else if (parsed.components.empty() && !parsed.absolute) {
    host.SetResult(kPathNotFound);
    return false;
  }
  const Resolved target = host.Resolve(path, Want::Directory);
  if (target.code != 0) {
    host.SetResult(target.code);
    return false;
  }
  // Reached only after Resolve succeeded, so a failed change keeps the drive's old directory even
  // though the drive itself may have been switched.
  host.SetCurrentComponents(target.drive, target.dosDirectory);
  return true;
}

int LookUpDirectory(std::string_view path) { return CurrentHost().Resolve(path, Want::Directory).code; }

int DriveStatus(int drive) {
  int code = 0;
  CurrentHost().DriveRoot(drive, code);
  return code;
}

bool MakeDirectory(std::string_view path) {
  Host& host = CurrentHost();
  const Resolved target = host.Resolve(path, Want::NewEntry);
  if (target.code != 0) {
    host.SetResult(target.code);
    return false;
  }
  if (target.exists) {
    host.SetResult(kAccessDenied);
    return false;
  }
  // Either side of the || leaves its errno for the next line; an injected fault skips mkdir.
  if (FaultInjected(FaultKind::MakeDir) || mkdir(target.hostPath.c_str(), 0777) != 0) {
    host.SetResult(errno == ENOENT ? kPathNotFound : CodeFromErrno(errno, Operation::Write));
    return false;
  }
  // Drops the cached listing of the parent, which lacks the new name.
  host.ForgetListing(target.hostDirectory);
  return true;
}

bool MakeHostDirectories(const std::string& hostPath) {
  // The search starts at 1 to skip a leading slash: "/a/b" makes "/a", then, with slash at npos,
  // the whole path.
  for (std::size_t slash = hostPath.find('/', 1);; slash = hostPath.find('/', slash + 1)) {
    if (const int code = MakeMissingDirectory(hostPath.substr(0, slash)); code != 0) {
      CurrentHost().SetResult(code);
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

std::int64_t DiskFree(int drive) {
  Host& host = CurrentHost();
  const int index = drive == 0 ? host.CurrentDrive() : drive - 1;
  int code = 0;
  const std::string root = host.DriveRoot(index, code);
  struct statvfs info {};
  if (code != 0 || statvfs(root.c_str(), &info) != 0) return -1;
  // f_bavail counts blocks of f_frsize bytes; both are widened before multiplying, so 1000 blocks
  // of 4096 give 4096000.
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

DosDate GetDate() {
  const Host& host = CurrentHost();
  if (host.Options().fixedDate) return *host.Options().fixedDate;
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 become January 2025.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday};
}

char StartupDrive = 'A';
std::string StartupDirectory;

void RememberStartupDirectory() {
  StartupDrive = static_cast<char>('A' + CurrentDisk());
  StartupDirectory = CurrentDirectory(0);
}

// The stored text begins with its drive letter, so ChangeDirectory selects the drive too.
void ReturnToStartupDirectory() { ChangeDirectory(StartupDirectory); }

}  // namespace vexa::dos
