// Drives a full-screen program in an 80x25 pseudo-terminal of its own, typing keys as terminfo
// spells them: per step the bytes it sent and the time to the last, then its exit and peak memory.
#include <curses.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: pty_probe [--term TERM] [--cwd DIR] [--env NAME=VALUE]... [--repeat N] [--quiet MS] [--dump DIR]\n"
    "                 [--expect TEXT] [--step LABEL KEYS EXPECT]... (--exit KEYS | --ends) -- PROGRAM [ARGS...]\n"
    "KEYS are characters and {Down} {Up} {PgDn} {PgUp} {Home} {End} {Esc} {Enter};\n"
    "EXPECT is text the step's output must hold (\"\" for none); --ends: the program ends by itself.\n";

struct Step {
  std::string label;
  std::string keys;
  std::string expect;
};

struct Options {
  std::string term = "xterm-256color";
  std::string cwd = ".";
  std::vector<std::string> env;
  int repeat = 1;
  int quietMs = 60;
  std::vector<Step> steps;  // the first is the start-up, with no keys
  std::string exitKeys;
  bool ends = false;  // the program ends by itself after its start, with no keys
  std::vector<char*> argv;  // the program and its arguments, null-terminated
  std::string dumpDirectory;  // when set, each step's bytes of the last run go to LABEL.out there
};

// What one step measured.
struct Sample {
  std::size_t bytes = 0;
  double ms = 0;  // from the keys (or the start) to the last byte of the step
};

// The terminal's string for a named key, from its terminfo entry.
std::string KeyString(const std::string& name) {
  static const std::pair<const char*, const char*> kCaps[] = {
      {"Down", "kcud1"}, {"Up", "kcuu1"}, {"PgDn", "knp"}, {"PgUp", "kpp"}, {"Home", "khome"}, {"End", "kend"}};
  if (name == "Esc") return "\x1b";
  if (name == "Enter") return "\r";
  for (const auto& [key, cap] : kCaps) {
    if (name != key) continue;
    const char* value = tigetstr(const_cast<char*>(cap));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) break;
    return value;
  }
  std::fprintf(stderr, "pty_probe: no key string for {%s}\n", name.c_str());
  std::exit(2);
}

// The keys of a step as the bytes the terminal sends, one string per key.
std::vector<std::string> ParseKeys(const std::string& keyScript) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < keyScript.size(); ++i) {
    if (keyScript[i] != '{') {
      keys.emplace_back(1, keyScript[i]);
      continue;
    }
    const std::size_t close = keyScript.find('}', i);
    if (close == std::string::npos) {
      std::fprintf(stderr, "pty_probe: unclosed { in %s\n", keyScript.c_str());
      std::exit(2);
    }
    keys.push_back(KeyString(keyScript.substr(i + 1, close - i - 1)));
    i = close;
  }
  return keys;
}

double MsSince(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// Reads what the program sends until it has been quiet for quietMs after its first byte (or
// sent nothing for a whole second). False when the program closed the terminal.
bool ReadBurst(int master, int quietMs, std::string& out, Clock::time_point& last) {
  bool any = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    const int ready = poll(&p, 1, any ? quietMs : 1000);
    if (ready == 0) return true;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    char buffer[65536];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO: the program is gone
    last = Clock::now();
    out.append(buffer, static_cast<std::size_t>(n));
    any = true;
  }
}

void SendKeys(int master, const std::vector<std::string>& keys, int quietMs) {
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (write(master, keys[k].data(), keys[k].size()) != static_cast<ssize_t>(keys[k].size())) {
      std::perror("pty_probe: write");
      std::exit(1);
    }
    // Between keys, let the program read each one on its own (an Escape must not merge
    // with the next key into a sequence); the output is counted by the caller.
    if (k + 1 < keys.size()) usleep(static_cast<useconds_t>(quietMs) * 1000);
  }
}

void DumpBytes(const std::string& path, const std::string& bytes) {
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

pid_t Spawn(const Options& options, int& master) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    std::perror("pty_probe: forkpty");
    std::exit(1);
  }
  if (pid == 0) {
    if (chdir(options.cwd.c_str()) != 0) _exit(126);
    clearenv();
    setenv("TERM", options.term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("PATH", "/usr/bin:/bin", 1);
    for (const std::string& entry : options.env) putenv(const_cast<char*>(entry.c_str()));
    execv(options.argv[0], options.argv.data());
    _exit(127);
  }
  return pid;
}

// One run of the program through every step; false when a step did not show what it expected.
bool RunOnce(const Options& options, std::vector<Sample>& samples, double& exitMs, long& rssKib) {
  int master = -1;
  const Clock::time_point started = Clock::now();
  const pid_t pid = Spawn(options, master);
  bool ok = true;
  samples.assign(options.steps.size(), Sample{});
  for (std::size_t s = 0; s < options.steps.size() && ok; ++s) {
    const Step& step = options.steps[s];
    const Clock::time_point sent = s == 0 ? started : Clock::now();
    if (s > 0) SendKeys(master, ParseKeys(step.keys), options.quietMs);
    std::string out;
    Clock::time_point last = sent;
    const bool open = ReadBurst(master, options.quietMs, out, last);
    samples[s] = Sample{out.size(), MsSince(sent, last)};
    ok = open || (options.ends && s + 1 == options.steps.size());  // ended by itself, as told
    if (!options.dumpDirectory.empty()) DumpBytes(options.dumpDirectory + "/" + step.label + ".out", out);
    if (!ok) std::fprintf(stderr, "pty_probe: the program ended during step %s\n", step.label.c_str());
    if (ok && !step.expect.empty() && out.find(step.expect) == std::string::npos) {
      std::fprintf(stderr, "pty_probe: step %s did not show \"%s\"\n", step.label.c_str(), step.expect.c_str());
      ok = false;
    }
  }
  const Clock::time_point exitSent = Clock::now();
  if (ok && !options.ends) SendKeys(master, ParseKeys(options.exitKeys), options.quietMs);
  std::string rest;
  Clock::time_point last = exitSent;
  while (ReadBurst(master, 5000, rest, last)) {
    if (MsSince(exitSent, Clock::now()) > 5000) break;
  }
  if (!ok) kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const Clock::time_point ended = Clock::now();
  close(master);
  exitMs = MsSince(exitSent, ended);
  rssKib = usage.ru_maxrss;
  if (ok && (!WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
    std::fprintf(stderr, "pty_probe: the program ended with status %d\n", status);
    ok = false;
  }
  return ok;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  options.steps.push_back(Step{"start", "", ""});
  int i = 1;
  auto more = [&](int count) { return i + count < argc; };
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      if (!more(1)) return false;
      options.argv.assign(argv + i + 1, argv + argc);
      options.argv.push_back(nullptr);
      return options.ends || !options.exitKeys.empty();
    }
    if (arg == "--step" && more(3)) {
      options.steps.push_back(Step{argv[i + 1], argv[i + 2], argv[i + 3]});
      i += 3;
    } else if (more(1) && arg == "--term") {
      options.term = argv[++i];
    } else if (more(1) && arg == "--cwd") {
      options.cwd = argv[++i];
    } else if (more(1) && arg == "--env") {
      options.env.emplace_back(argv[++i]);
    } else if (more(1) && arg == "--repeat") {
      options.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (more(1) && arg == "--quiet") {
      options.quietMs = std::max(1, std::atoi(argv[++i]));
    } else if (more(1) && arg == "--expect") {
      options.steps.front().expect = argv[++i];
    } else if (more(1) && arg == "--dump") {
      options.dumpDirectory = argv[++i];
    } else if (arg == "--ends") {
      options.ends = true;
    } else if (more(1) && arg == "--exit") {
      options.exitKeys = argv[++i];
    } else {
      return false;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int error = 0;
  if (setupterm(const_cast<char*>(options.term.c_str()), STDERR_FILENO, &error) != OK) {
    std::fprintf(stderr, "pty_probe: no terminfo entry for %s\n", options.term.c_str());
    return 2;
  }
  std::vector<std::vector<double>> bytes(options.steps.size()), ms(options.steps.size());
  std::vector<double> exitMs;
  long rssKib = 0;
  for (int r = 0; r < options.repeat; ++r) {
    std::vector<Sample> samples;
    double exitTime = 0;
    long rss = 0;
    if (!RunOnce(options, samples, exitTime, rss)) return 1;
    for (std::size_t s = 0; s < samples.size(); ++s) {
      bytes[s].push_back(static_cast<double>(samples[s].bytes));
      ms[s].push_back(samples[s].ms);
    }
    exitMs.push_back(exitTime);
    rssKib = std::max(rssKib, rss);
  }
  for (std::size_t s = 0; s < options.steps.size(); ++s) {
    std::printf("%s bytes=%.0f ms=%.2f\n", options.steps[s].label.c_str(), Median(bytes[s]), Median(ms[s]));
  }
  std::printf("exit ms=%.2f maxrss_kib=%ld runs=%d\n", Median(exitMs), rssKib, options.repeat);
  return 0;
}
