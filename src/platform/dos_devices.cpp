// Printer and serial devices on the host: their targets from the host's options, output that
// never blocks (queued while the target is slow), the end of a job, and the printer status.
#include "platform/dos_devices.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

// How long a job that ends without a caller to read keys meanwhile (a device closed or opened
// again) may take before it is given up; and the slice of the waits for a command.
constexpr long long kUnattendedEndMs = 10 * kCommandGraceMs;
constexpr long long kNapMs = 5;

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

// Opens the stream's target for this job: a command, a device or a file (appended to), all
// written without blocking.
int OpenTarget(DeviceStream& stream) {
  if (stream.target.empty()) return kDriveNotReady;
  if (stream.target[0] == '|') return StartPipeCommand(stream.target.substr(1), stream.command);
  const int fd = open(stream.target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  // The open creates a missing file, so ENOENT means a directory of the path is missing.
  if (fd < 0) return errno == ENOENT ? kPathNotFound : CodeFromErrno(errno, Operation::Open);
  struct stat info {};
  fstat(fd, &info);
  stream.characterDevice = !S_ISREG(info.st_mode);
  stream.fd = fd;
  return 0;
}

bool HasCommand(const DeviceStream& stream) { return stream.command.group >= 0; }
bool JobOpen(const DeviceStream& stream) { return stream.fd >= 0 || HasCommand(stream); }
int OutputOf(const DeviceStream& stream) { return HasCommand(stream) ? stream.command.input : stream.fd; }

// write() of as much of the text as the target takes now, with SIGPIPE blocked, so a reader
// that went away gives EPIPE instead of ending the program; a SIGPIPE raised here is taken
// away again. `written` counts the bytes taken; returns 0 (also when the target is full) or an
// errno.
int WriteSome(int fd, std::string_view text, std::size_t& written) {
  sigset_t pipeSignal;
  sigset_t previous;
  sigset_t pendingBefore;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  sigpending(&pendingBefore);
  int error = 0;
  written = 0;
  while (written < text.size()) {
    const ssize_t count = write(fd, text.data() + written, text.size() - written);
    if (count < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) error = errno;
      break;
    }
    written += static_cast<std::size_t>(count);
  }
  if (error == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
    const timespec noWait{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

int WriteCode(const DeviceStream& stream, int error) {
  if (HasCommand(stream) || stream.characterDevice) return DeviceCodeFromErrno(error, Operation::Write);
  return CodeFromErrno(error, Operation::Write);
}

// Writes what the target takes of the queue now. A command that has ended while output is
// still queued stopped reading: a device fault.
int FlushQueue(DeviceStream& stream) {
  if (stream.queued.empty()) return 0;
  const int fd = OutputOf(stream);
  if (fd < 0) return kDeviceWriteFault;  // the job's output has been closed already
  std::size_t written = 0;
  const int error = WriteSome(fd, stream.queued, written);
  stream.queued.erase(0, written);
  if (error != 0) return WriteCode(stream, error);
  if (!stream.queued.empty() && HasCommand(stream) && PipeCommandEnded(stream.command)) return kDeviceWriteFault;
  return 0;
}

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A short sleep; false when a signal cut it short (the caller then returns to look at it).
bool Nap(long long milliseconds) {
  timespec pause{0, static_cast<long>(std::clamp<long long>(milliseconds, 0, kNapMs)) * 1000000L};
  return nanosleep(&pause, nullptr) == 0;
}

// The job is over: the stream is ready for the next one.
void ClearJob(DeviceStream& stream) {
  stream.queued.clear();
  stream.command = PipeCommand{};
  stream.fd = -1;
  stream.characterDevice = false;
}

// The end of a file or device job: its descriptor closed; 160 when the close failed.
int CloseOutput(DeviceStream& stream) {
  const int code = stream.fd >= 0 && close(stream.fd) != 0 ? kDeviceWriteFault : 0;
  ClearJob(stream);
  return code;
}

// The end of a command's job, for at most `milliseconds`: it reads all it was sent, then its
// input is closed and it ends. One that ends with input unread, or fails, is a device fault.
int FinishCommand(DeviceStream& stream, int milliseconds, bool& finished) {
  PipeCommand& command = stream.command;
  const long long deadline = NowMs() + milliseconds;
  for (;;) {
    const bool unread = UnreadInput(command) > 0;
    if (PipeCommandEnded(command)) {
      const bool succeeded = !unread && PipeCommandSucceeded(command);
      if (succeeded) {
        CloseCommandInput(command);
        ClearJob(stream);
      } else {
        AbandonDeviceJob(stream);
      }
      finished = true;
      return succeeded ? 0 : kDeviceWriteFault;
    }
    if (!unread) CloseCommandInput(command);  // all read: the command may see the end of it
    const long long left = deadline - NowMs();
    if (left <= 0 || !Nap(left)) return 0;
  }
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
  if (!JobOpen(stream)) {
    if (const int code = OpenTarget(stream); code != 0) return code;
  }
  stream.queued.append(text);
  return FlushQueue(stream);
}

bool DeviceBusy(const DeviceStream& stream) { return !stream.queued.empty(); }

int AwaitDevice(DeviceStream& stream, int milliseconds) {
  const int fd = OutputOf(stream);
  if (stream.queued.empty() || fd < 0) return FlushQueue(stream);
  pollfd ready{fd, POLLOUT, 0};
  poll(&ready, 1, milliseconds);  // a signal ends the wait early
  return FlushQueue(stream);
}

int FinishDeviceJob(DeviceStream& stream, int milliseconds, bool& finished) {
  finished = !JobOpen(stream);
  if (finished) return 0;
  if (const int code = AwaitDevice(stream, milliseconds); code != 0) {
    AbandonDeviceJob(stream);
    finished = true;
    return code;
  }
  if (DeviceBusy(stream)) return 0;
  if (!HasCommand(stream)) {
    finished = true;
    return CloseOutput(stream);
  }
  return FinishCommand(stream, milliseconds, finished);
}

void AbandonDeviceJob(DeviceStream& stream) {
  if (HasCommand(stream)) StopPipeCommand(stream.command);
  // A terminal device would wait at close until its output has gone: drop that output.
  if (stream.fd >= 0 && isatty(stream.fd)) tcflush(stream.fd, TCOFLUSH);
  if (stream.fd >= 0) close(stream.fd);
  ClearJob(stream);
}

int EndDeviceJob(DeviceStream& stream) {
  const long long deadline = NowMs() + kUnattendedEndMs;
  bool finished = false;
  int code = 0;
  while (!finished) {
    const long long left = deadline - NowMs();
    if (left <= 0) {
      AbandonDeviceJob(stream);
      return kDeviceWriteFault;
    }
    code = FinishDeviceJob(stream, static_cast<int>(left), finished);
  }
  return code;
}

}  // namespace vexa::dos
