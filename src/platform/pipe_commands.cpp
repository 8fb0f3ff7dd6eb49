// Printing commands as child processes: spawned into their own process group behind a
// non-blocking pipe, reaped without waiting, and stopped with SIGTERM, then SIGKILL.
#include "platform/pipe_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/dos_errors.h"
#include "platform/termination.h"

namespace vexa::dos {
namespace {

constexpr int kPollSliceMs = 5;

// The process groups of the commands now running, for StopAllPipeCommands; 0 is a free slot.
std::array<pid_t, 8> gRunning{};

void Remember(pid_t pid) {
  const auto free = std::find(gRunning.begin(), gRunning.end(), 0);
  if (free != gRunning.end()) *free = pid;
}

void Forget(pid_t pid) {
  const auto found = std::find(gRunning.begin(), gRunning.end(), pid);
  if (found != gRunning.end()) *found = 0;
}

void SleepMs(int milliseconds) {
  timespec pause{0, static_cast<long>(milliseconds) * 1000000L};
  nanosleep(&pause, nullptr);
}

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Polls until the command has ended or `milliseconds` have passed; true when it ended.
bool EndsWithin(PipeCommand& command, int milliseconds) {
  const long long deadline = NowMs() + milliseconds;
  while (!PipeCommandEnded(command)) {
    if (NowMs() >= deadline) return false;
    SleepMs(kPollSliceMs);
  }
  return true;
}

// The spawn attributes: a new process group, no blocked signals, SIGPIPE at its default (the
// program ignores it around its own writes).
void PrepareAttributes(posix_spawnattr_t& attributes) {
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
}

// SIGTERM to the group, and SIGCONT so that a member stopped (by reading the terminal from the
// background, say) sees it.
void EndGroup(pid_t group) {
  kill(-group, SIGTERM);
  kill(-group, SIGCONT);
}

// True while any process is left in the group.
bool GroupAlive(pid_t group) { return kill(-group, 0) == 0; }

// Polls until the command has ended and its group is empty, or `milliseconds` have passed.
bool GroupEndsWithin(PipeCommand& command, int milliseconds) {
  const long long deadline = NowMs() + milliseconds;
  while (!PipeCommandEnded(command) || GroupAlive(command.group)) {
    if (NowMs() >= deadline) return false;
    SleepMs(kPollSliceMs);
  }
  return true;
}

}  // namespace

int StartPipeCommand(const std::string& command, PipeCommand& out) {
  out = PipeCommand{};
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return CodeFromErrno(errno, Operation::Open);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  PrepareAttributes(attributes);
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
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  out.pid = pid;
  out.group = pid;
  out.input = ends[1];
  Remember(pid);
  platform::InstallTerminationCleanup(StopAllPipeCommands);
  return 0;
}

bool PipeCommandEnded(PipeCommand& command) {
  if (command.ended) return true;
  if (command.pid < 0) return false;
  int status = 0;
  pid_t reaped = waitpid(command.pid, &status, WNOHANG);
  while (reaped < 0 && errno == EINTR) reaped = waitpid(command.pid, &status, WNOHANG);
  if (reaped == 0) return false;
  // ECHILD: someone else reaped it; it has ended all the same, not as a success.
  command.status = reaped == command.pid ? status : -1;
  command.ended = true;
  Forget(command.pid);
  command.pid = -1;
  return true;
}

bool PipeCommandSucceeded(const PipeCommand& command) {
  return command.ended && command.status >= 0 && WIFEXITED(command.status) && WEXITSTATUS(command.status) == 0;
}

std::size_t UnreadInput(const PipeCommand& command) {
  int unread = 0;
  if (command.input < 0 || ioctl(command.input, FIONREAD, &unread) != 0 || unread < 0) return 0;
  return static_cast<std::size_t>(unread);
}

void CloseCommandInput(PipeCommand& command) {
  if (command.input >= 0) close(command.input);
  command.input = -1;
}

void StopPipeCommand(PipeCommand& command) {
  CloseCommandInput(command);
  const pid_t group = command.group;
  if (group < 0) return;
  if (!GroupEndsWithin(command, kCommandGraceMs)) {
    EndGroup(group);
    if (!GroupEndsWithin(command, kCommandGraceMs)) {
      kill(-group, SIGKILL);
      // SIGKILL cannot be caught: the wait is bounded only against a process stuck in the kernel.
      EndsWithin(command, 10 * kCommandGraceMs);
    }
  }
  Forget(group);
  command.group = -1;
}

void StopAllPipeCommands() {
  const std::array<pid_t, gRunning.size()> groups = gRunning;
  for (const pid_t group : groups) {
    if (group > 0) EndGroup(group);
  }
  const long long deadline = NowMs() + kCommandGraceMs;
  auto anyLeft = [&groups] {
    return std::any_of(groups.begin(), groups.end(), [](pid_t group) {
      if (group <= 0) return false;
      int status = 0;
      waitpid(group, &status, WNOHANG);
      return GroupAlive(group);
    });
  };
  while (anyLeft() && NowMs() < deadline) SleepMs(kPollSliceMs);
  for (const pid_t group : groups) {
    if (group > 0) kill(-group, SIGKILL);
  }
}

}  // namespace vexa::dos
