// Printer and serial devices on the host: their targets from the host's options, the pipe into
// a printing command (spawned per job, SIGPIPE held off), and the BIOS-style printer status.
#include "platform/dos_devices.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/dos_errors.h"
#include "platform/letter_case.h"

namespace vexa::dos {

namespace {

struct NamedDevice {
  std::string_view name;
  Device device;
};

constexpr std::array<NamedDevice, 9> kDeviceNames = {{
    {"CON", {DeviceKind::Console, 0}},
    {"NUL", {DeviceKind::Null, 0}},
    {"PRN", {DeviceKind::Printer, 0}},
    {"LPT1", {DeviceKind::Printer, 0}},
    {"LPT2", {DeviceKind::Printer, 1}},
    {"LPT3", {DeviceKind::Printer, 2}},
    {"AUX", {DeviceKind::Serial, 0}},
    {"COM1", {DeviceKind::Serial, 0}},
    {"COM2", {DeviceKind::Serial, 1}},
}};

constexpr std::array<std::string_view, 2> kSerialDefaults = {"/dev/ttyS0", "/dev/ttyS1"};

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program a shell command line starts: its first word after any VAR=value words.
std::string CommandWord(std::string_view command) {
  std::size_t start = 0;
  for (;;) {
    start = command.find_first_not_of(" \t", start);
    if (start == std::string_view::npos) return {};
    const std::size_t end = std::min(command.find_first_of(" \t", start), command.size());
    const std::string_view word = command.substr(start, end - start);
    if (word.find('=') == std::string_view::npos) return std::string(word);
    start = end;
  }
}

bool CommandOnPath(const std::string& word, std::string_view searchPath) {
  if (word.empty()) return false;
  if (word.find('/') != std::string::npos) return IsExecutableFile(word);
  std::size_t start = 0;
  while (start <= searchPath.size()) {
    std::size_t end = searchPath.find(':', start);
    if (end == std::string_view::npos) end = searchPath.size();
    const std::string_view directory = searchPath.substr(start, end - start);
    if (IsExecutableFile(JoinHostPath(directory.empty() ? "." : directory, word))) return true;
    start = end + 1;
  }
  return false;
}

// True when output could be written to the path now.
bool PathWritable(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode)) return (info.st_mode & 0222) != 0 && access(path.c_str(), W_OK) == 0;
    if (!S_ISCHR(info.st_mode) && !S_ISFIFO(info.st_mode)) return false;
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
  }
  const std::size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  return errno == ENOENT && access(parent.c_str(), W_OK) == 0;
}

// Starts "/bin/sh -c command" reading from a new pipe; its output goes to /dev/null so nothing
// reaches the screen. Returns 0 or a code.
int StartCommand(DeviceStream& stream, const std::string& command) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return CodeFromErrno(errno, Operation::Open);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  const int error = posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[0]);
  if (error != 0) {
    close(ends[1]);
    return kDriveNotReady;
  }
  stream.fd = ends[1];
  stream.pid = pid;
  return 0;
}

// Opens the stream's target for this job: a command, a device or a file (appended to).
int OpenTarget(DeviceStream& stream) {
  if (stream.target.empty()) return kDriveNotReady;
  if (stream.target[0] == '|') return StartCommand(stream, stream.target.substr(1));
  const int fd = open(stream.target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  // The open creates a missing file, so ENOENT means a directory of the path is missing.
  if (fd < 0) return errno == ENOENT ? kPathNotFound : CodeFromErrno(errno, Operation::Open);
  struct stat info {};
  fstat(fd, &info);
  stream.characterDevice = !S_ISREG(info.st_mode);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);  // writes wait for the device
  stream.fd = fd;
  return 0;
}

// write() of all bytes with SIGPIPE blocked, so a reader that went away gives EPIPE instead of
// ending the program; a SIGPIPE raised here is taken away again. Returns 0 or an errno.
int WriteAll(int fd, std::string_view text) {
  sigset_t pipeSignal;
  sigset_t previous;
  sigset_t pendingBefore;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  sigpending(&pendingBefore);
  int error = 0;
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  if (error == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
    const timespec noWait{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

}  // namespace

std::optional<Device> DeviceFromName(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  for (const NamedDevice& entry : kDeviceNames) {
    if (entry.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      same = same && platform::UpperCase(name[i]) == entry.name[i];
    }
    if (same) return entry.device;
  }
  return std::nullopt;
}

std::string DeviceTarget(const Host& host, Device device) {
  const HostOptions& options = host.Options();
  if (device.kind == DeviceKind::Printer && device.number >= 0 && device.number < 3) {
    const std::string& target = options.lptTargets[static_cast<std::size_t>(device.number)];
    if (!target.empty()) return target;
    if (device.number == 0 && CommandOnPath("lp", options.searchPath)) return "|lp";
  }
  if (device.kind == DeviceKind::Serial && device.number >= 0 && device.number < 2) {
    const std::string& target = options.comTargets[static_cast<std::size_t>(device.number)];
    return target.empty() ? std::string(kSerialDefaults[static_cast<std::size_t>(device.number)]) : target;
  }
  return {};
}

std::uint8_t PrinterStatus(int printer) {
  const Host& host = CurrentHost();
  if (printer < 0 || printer > 2) return 0x30;
  const std::string target = DeviceTarget(host, {DeviceKind::Printer, printer});
  if (target.empty()) return 0x30;
  const bool ready = target[0] == '|' ? CommandOnPath(CommandWord(target.substr(1)), host.Options().searchPath)
                                      : PathWritable(target);
  return ready ? kPrinterReady : 0x08;
}

int WriteDevice(DeviceStream& stream, std::string_view text) {
  if (stream.fd < 0) {
    if (const int code = OpenTarget(stream); code != 0) return code;
  }
  const int error = WriteAll(stream.fd, text);
  if (error == 0) return 0;
  if (stream.pid >= 0 || stream.characterDevice) return DeviceCodeFromErrno(error, Operation::Write);
  return CodeFromErrno(error, Operation::Write);
}

int EndDeviceJob(DeviceStream& stream) {
  int code = 0;
  if (stream.fd >= 0 && close(stream.fd) != 0) code = kDeviceWriteFault;
  stream.fd = -1;
  if (stream.pid >= 0) {
    int status = 0;
    while (waitpid(stream.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) code = code != 0 ? code : kDeviceWriteFault;
    stream.pid = -1;
  }
  stream.characterDevice = false;
  return code;
}

}  // namespace vexa::dos
