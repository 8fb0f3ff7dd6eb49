// Times commands run again and again as processes of their own (start to exit, output thrown
// away), taking turns run by run, and prints for each the median and the fastest in microseconds.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// One run: the wall time in microseconds, or a negative number when it failed.
double RunOnce(char** command) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, command[0], &actions, nullptr, command, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double, std::micro>(end - start).count();
}

// The commands of the command line, split at each ":::".
std::vector<char**> SplitCommands(int argc, char** argv) {
  std::vector<char**> commands{argv};
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], ":::") != 0) continue;
    argv[i] = nullptr;
    commands.push_back(argv + i + 1);
  }
  return commands;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::atoi(argv[1]) < 1 || std::atoi(argv[2]) < 0) {
    std::fputs("usage: run_timer RUNS WARMUPS COMMAND [ARGS...] [::: COMMAND [ARGS...]]...\n", stderr);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const int warmups = std::atoi(argv[2]);
  const std::vector<char**> commands = SplitCommands(argc - 3, argv + 3);
  std::vector<std::vector<double>> times(commands.size());
  for (int i = 0; i < warmups + runs; ++i) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      if (commands[c][0] == nullptr) return 2;
      const double us = RunOnce(commands[c]);
      if (us < 0) {
        std::fprintf(stderr, "run_timer: %s failed\n", commands[c][0]);
        return 1;
      }
      if (i >= warmups) times[c].push_back(us);
    }
  }
  for (std::vector<double>& t : times) {
    std::sort(t.begin(), t.end());
    const std::size_t n = t.size();
    const double median = n % 2 == 1 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    std::printf("median_us=%.0f min_us=%.0f runs=%zu\n", median, t.front(), n);
  }
  return 0;
}
