// Processes seen through /proc, pid files written by test commands, and a deadline for a child.
#include "support/processes.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vexa::support {

// Reads a process's state from /proc and polls it, or a pid file, in 10 ms steps, so a test can
// wait for a command to start and then to end.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The command name is in parentheses and may hold ')' itself, so the last one counts: "7 (a) b)
  // S 1" gives 'S'.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return 0;
  return line[close + 2];
}

bool EndsWithin(pid_t pid, int milliseconds) {
  for (int waited = 0;; waited += 10) {
    const char state = ProcessState(pid);
    if (state == 0 || state == 'Z') return true;
    if (waited >= milliseconds) return false;
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

pid_t WaitForPidFile(const std::string& path) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(path);
    pid_t pid = -1;
    // A file that exists but is still empty fails this read and is tried again.
    if (in >> pid && pid > 0) return pid;
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return -1;
}

std::string EndChildAfter(unsigned seconds) {
  alarm(seconds);
  return {};
}

}  // namespace vexa::support
