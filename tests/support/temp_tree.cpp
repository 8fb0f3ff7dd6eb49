// Temporary trees for the tests and the child process that mounts or drops privileges for
// the tests of read-only and full disks (root writes through permission bits).
#include "support/temp_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vexa::support {

namespace {

// Removes the entry `name` of the open directory `parent` and, for a directory, all it holds,
// by descriptors (so depth and path length do not matter), opening up unreadable directories.
void RemoveAt(int parent, const char* name) {
  struct stat info {};
  if (fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  // The lookup does not follow symlinks, so a link to a directory counts as a non-directory: the
  // link is unlinked and its target left alone.
  if (!S_ISDIR(info.st_mode)) {
    unlinkat(parent, name, 0);
    return;
  }
  // A directory that cannot be opened up is removed as far as its permissions let.
  [[maybe_unused]] const int opened = fchmodat(parent, name, 0700, 0);
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (DIR* stream = fdopendir(fd)) {
      // The names are collected before anything is removed, because POSIX leaves open what readdir
      // returns for entries that change during the walk.
      std::vector<std::string> names;
      while (const dirent* entry = readdir(stream)) {
        const std::string_view entryName = entry->d_name;
        if (entryName != "." && entryName != "..") names.emplace_back(entryName);
      }
      for (const std::string& entryName : names) RemoveAt(dirfd(stream), entryName.c_str());
      // A successful fdopendir takes over fd, and closedir closes it with the stream; only the
      // failure branch has to close it by hand.
      closedir(stream);
    } else {
      close(fd);
    }
  }
  // This succeeds only on an empty directory, so it comes after the contents.
  unlinkat(parent, name, AT_REMOVEDIR);
}

std::string ReplaceToken(std::string_view text, const std::string& root) {
  std::string result(text);
  // The search resumes behind the inserted root, so a root that itself contains "{T}" is not
  // expanded again. With root "/tmp/t", "C={T}/c;D={T}/d" matches at 2 and goes on from 8.
  for (std::size_t at = result.find("{T}"); at != std::string::npos; at = result.find("{T}", at + root.size())) {
    result.replace(at, 3, root);
  }
  return result;
}

bool WriteWhole(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The text goes out in one write, since the kernel accepts a uid_map or gid_map only once per
  // namespace.
  const bool done = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return done;
}

}  // namespace

TempTree::TempTree() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vexa-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
  char real[PATH_MAX];
  // A base directory reached through a symlink is resolved, so root_ names the real place; the
  // unresolved name serves if realpath fails.
  root_ = realpath(pattern.c_str(), real) != nullptr ? real : pattern;
  chmod(root_.c_str(), 0755);  // reachable by a child that gave up root
}

TempTree::~TempTree() { RemoveAt(AT_FDCWD, root_.c_str()); }

std::string TempTree::Path(std::string_view relative) const {
  return relative.empty() ? root_ : root_ + "/" + std::string(relative);
}

void TempTree::MakeDir(std::string_view relative, mode_t mode) const {
  std::string path = root_;
  std::size_t start = 0;
  while (start < relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    path += "/" + std::string(relative.substr(start, end - start));
    // The result is ignored because a parent may already exist: "a/b" tries a, then a/b.
    mkdir(path.c_str(), 0755);
    start = end + 1;
  }
  // Only the last directory gets `mode`; parents are made with 0755. chmod is not subject to the
  // umask, and an empty `relative` applies the mode to the root itself.
  chmod(path.c_str(), mode);
}

void TempTree::WriteFile(std::string_view relative, std::string_view content, mode_t mode) const {
  const std::size_t slash = relative.rfind('/');
  // This also sets an existing parent's mode to 0755, so a test that wants a read-only directory
  // must restrict it after writing its files.
  if (slash != std::string_view::npos) MakeDir(relative.substr(0, slash));
  const std::string path = Path(relative);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  // The mode comes last, so that a new file meant to be unreadable or read-only can still be
  // filled.
  chmod(path.c_str(), mode);
}

void TempTree::Symlink(std::string_view target, std::string_view relative) const {
  if (symlink(std::string(target).c_str(), Path(relative).c_str()) != 0) throw std::runtime_error("symlink failed");
}

void TempTree::SetModifiedTime(std::string_view relative, std::time_t time) const {
  // Access and modification time are both set, and for a symlink they are the link's own.
  const timespec times[2] = {{time, 0}, {time, 0}};
  utimensat(AT_FDCWD, Path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void TempTree::MakeNestedDirs(std::string_view relative, const std::vector<std::string>& names,
                              std::string_view fileName, std::string_view content) const {
  MakeDir(relative);
  int fd = open(Path(relative).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (const std::string& name : names) {
    if (fd < 0 || mkdirat(fd, name.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + name);
    // Each level is opened relative to the one before, so the kernel sees a single name at a time,
    // and the outer descriptor is closed once the inner one is taken.
    const int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = inner;
    const int file = openat(fd, std::string(fileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0 || write(file, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
      throw std::runtime_error("cannot write " + std::string(fileName));
    }
    close(file);
  }
  if (fd >= 0) close(fd);
}

std::optional<std::string> TempTree::ReadFile(std::string_view relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file gives "", not nullopt: inserting no characters sets only the fail bit of `text`.
  return text.str();
}

bool TempTree::Exists(std::string_view relative) const {
  struct stat info {};
  // lstat looks at the entry itself, so a dangling symlink exists.
  return lstat(Path(relative).c_str(), &info) == 0;
}

dos::HostOptions TempTree::Options(std::string_view driveMap, std::string_view cwd) const {
  dos::HostOptions options;
  options.driveMap = ReplaceToken(driveMap, root_);
  options.cwd = ReplaceToken(cwd, root_);
  options.home = root_ + "/home";
  options.user = "tester";
  options.cdromPath = root_ + "/no-cdrom";
  options.mediaDirs = {root_ + "/media"};
  options.mountInfoPath = root_ + "/mountinfo";
  options.udevDataDir = root_ + "/udev";
  options.byLabelDir = root_ + "/by-label";
  options.byUuidDir = root_ + "/by-uuid";
  return options;
}

ChildReport RunInChild(const std::function<std::string()>& setup, const std::function<std::vector<int>()>& body) {
  ChildReport report;
  int ends[2];
  // Close-on-exec keeps a command started by the body from inheriting the write end, which would
  // hold off the parent's end of file for as long as the command lives.
  if (pipe2(ends, O_CLOEXEC) != 0) {
    report.failed = true;
    return report;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    std::string message;
    const std::string reason = setup();
    if (!reason.empty()) {
      message = "S" + reason;
    } else {
      // The first letter tells the two outcomes apart: values {3, 5} travel as "R 3 5", and an
      // empty result as "R", which still differs from a child that reported nothing.
      message = "R";
      for (int value : body()) message += " " + std::to_string(value);
    }
    const bool sent = write(ends[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
    // _exit skips the exit handlers and the unflushed output that fork copied from the test
    // process.
    _exit(sent ? 0 : 1);
  }
  // While the parent holds its own write end, read would never report end of file.
  close(ends[1]);
  std::string message;
  char chunk[256];
  // The pipe is drained before waitpid, since a child whose message overfills the pipe blocks in
  // write until someone reads.
  for (ssize_t count; (count = read(ends[0], chunk, sizeof chunk)) != 0;) {
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    message.append(chunk, static_cast<std::size_t>(count));
  }
  close(ends[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal, such as the alarm from EndChildAfter, fails WIFEXITED and is
  // reported as failed, not skipped.
  if (pid < 0 || message.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    report.failed = true;
  } else if (message[0] == 'S') {
    report.skipped = message.substr(1);
  } else {
    std::istringstream in(message.substr(1));
    for (int value; in >> value;) report.values.push_back(value);
  }
  return report;
}

std::string EnterMountNamespace() {
  if (unshare(CLONE_NEWNS) != 0) {
    // The ids are read before the user namespace is entered, because inside it they show as the
    // overflow id until the maps are written.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("no mount namespace for this user (unshare: ") + std::strerror(errno) + ")";
    }
    // The kernel refuses an unprivileged gid_map write until setgroups is denied, so this comes
    // first.
    WriteWhole("/proc/self/setgroups", "deny");
    // The map reads inside id, outside id, count: "0 1000 1" makes user 1000 root within the
    // namespace.
    if (!WriteWhole("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteWhole("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "cannot map root in a user namespace";
    }
  }
  // A new namespace can still pass mount events to the old one where a mount is shared; making the
  // whole tree private keeps the child's mounts to itself.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("cannot make mounts private: ") + std::strerror(errno);
  }
  return {};
}

std::string MountTmpfs(const std::string& directory, const std::string& options) {
  if (std::string reason = EnterMountNamespace(); !reason.empty()) return reason;
  if (mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  }
  return {};
}

std::string BindReadOnly(const std::string& directory) {
  if (std::string reason = EnterMountNamespace(); !reason.empty()) return reason;
  // A plain bind takes no read-only flag, so the directory is bound first and that bind is then
  // remounted read-only.
  if (mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    return std::string("cannot bind a directory read-only: ") + std::strerror(errno);
  }
  return {};
}

std::string BecomeNobody() {
  if (getuid() != 0) return {};  // not root: permission bits already hold
  // The group changes first, because after setuid the process no longer has the right to change
  // it.
  if (setgid(65534) != 0 || setuid(65534) != 0) return std::string("cannot become nobody: ") + std::strerror(errno);
  return {};
}

}  // namespace vexa::support
