// Scratch names, the intent file's text and sums, directory sync, the no-replace rename and the
// liveness of a writer: the host details that the commit and its recovery share.
#include "platform/dos_intent.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/dos_errors.h"
#include "platform/dos_faults.h"
#include "platform/unique_fd.h"

namespace vexa::dos::intent {
namespace {

constexpr std::string_view kPrefix = ".vexa-";
constexpr std::string_view kHeader = "vexa-intent 1\n";
constexpr std::string_view kEndTag = "end ";
constexpr std::string_view kNone = "*";

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t Fnv(std::uint64_t sum, std::string_view bytes) {
  for (const char c : bytes) sum = (sum ^ static_cast<std::uint8_t>(c)) * kFnvPrime;
  return sum;
}

bool Unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-' || c == '~' || c == '+';
}

// A name with every byte outside the unreserved ones as %XX, "*" for none.
std::string Escape(std::string_view name) {
  if (name.empty()) return std::string(kNone);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    if (Unreserved(c)) {
      out.push_back(c);
    } else {
      const auto byte = static_cast<std::uint8_t>(c);
      out += {'%', kHex[byte >> 4], kHex[byte & 15]};
    }
  }
  return out;
}

std::optional<std::string> Unescape(std::string_view text) {
  if (text == kNone) return std::string();
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    unsigned byte = 0;
    if (i + 2 >= text.size()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, byte, 16);
    if (error != std::errc() || end != text.data() + i + 3) return std::nullopt;
    out.push_back(static_cast<char>(byte));
    i += 2;
  }
  // A name of the directory itself: never a path, never "." or "..".
  if (out.empty() || out == "." || out == ".." || out.find('/') != std::string::npos) return std::nullopt;
  return out;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::string Hex(std::uint64_t value) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
  return buffer;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t space = line.find(' ', start);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    words.push_back(line.substr(start, end - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return words;
}

// One "file" line's words into a file of the intent.
std::optional<IntentFile> DecodeFile(const std::vector<std::string_view>& words) {
  if (words.size() != 7 || words[0] != "file" || (words[4] != "0" && words[4] != "1")) return std::nullopt;
  IntentFile file;
  const auto target = Unescape(words[1]);
  const auto temp = Unescape(words[2]);
  const auto keep = Unescape(words[3]);
  if (!target || target->empty() || !temp || !keep) return std::nullopt;
  file.target = *target;
  file.temp = *temp;
  file.keep = *keep;
  file.existed = words[4] == "1";
  if (!ParseNumber(words[5], file.contents.size) || !ParseNumber(words[6], file.contents.sum, 16)) return std::nullopt;
  return file;
}

// The start of a process in seconds since the epoch, from /proc; none when it cannot be read.
std::optional<std::int64_t> ProcessStart(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  unsigned long long ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22 && !ParseNumber(std::string_view(field), ticks)) return std::nullopt;
  }
  std::ifstream boot("/proc/stat");
  std::int64_t bootTime = -1;
  for (std::string key; boot >> key;) {
    if (key == "btime") {
      boot >> bootTime;
      break;
    }
  }
  const long perSecond = sysconf(_SC_CLK_TCK);
  if (bootTime < 0 || ticks == 0 || perSecond <= 0) return std::nullopt;
  return bootTime + static_cast<std::int64_t>(ticks / static_cast<unsigned long long>(perSecond));
}

}  // namespace

std::string FormatScratchName(const ScratchName& name) {
  return std::string(kPrefix) + name.role + "-" + std::to_string(name.pid) + "-" + std::to_string(name.n) + "-" +
         name.rest;
}

std::optional<ScratchName> ParseScratchName(std::string_view fileName) {
  if (!fileName.starts_with(kPrefix)) return std::nullopt;
  fileName.remove_prefix(kPrefix.size());
  ScratchName name;
  std::string_view parts[3];
  for (std::string_view& part : parts) {
    const std::size_t dash = fileName.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    part = fileName.substr(0, dash);
    fileName.remove_prefix(dash + 1);
  }
  name.role = std::string(parts[0]);
  if (!ParseNumber(parts[1], name.pid) || name.pid <= 0 || !ParseNumber(parts[2], name.n) || fileName.empty()) {
    return std::nullopt;
  }
  name.rest = std::string(fileName);
  return name;
}

std::string SafeToken(std::string_view token) {
  std::string safe;
  for (const char c : token) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    safe.push_back(kept ? c : '_');
  }
  return safe.empty() ? "_" : safe;
}

Contents ContentsOf(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return {bytes.size(), Fnv(kFnvOffset, text)};
}

int ReadContents(const std::string& path, Contents& contents) {
  const UniqueFd fd(FaultInjected(FaultKind::Open) ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? kFileNotFound : CodeFromErrno(errno, Operation::Open);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return kAccessDenied;
  contents = {0, kFnvOffset};
  char buffer[16384];
  for (;;) {
    const ssize_t n = FaultInjected(FaultKind::Read) ? -1 : ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CodeFromErrno(errno, Operation::Read);
    if (n == 0) return 0;
    contents.size += static_cast<std::uint64_t>(n);
    contents.sum = Fnv(contents.sum, std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

std::string EncodeIntent(const Intent& intent) {
  std::string text(kHeader);
  text += intent.replaces ? "replaces 1\n" : "replaces 0\n";
  for (const IntentFile& file : intent.files) {
    text += "file " + Escape(file.target) + " " + Escape(file.temp) + " " + Escape(file.keep) + " " +
            (file.existed ? "1 " : "0 ") + std::to_string(file.contents.size) + " " + Hex(file.contents.sum) + "\n";
  }
  text += std::string(kEndTag) + Hex(Fnv(kFnvOffset, text)) + "\n";
  return text;
}

std::optional<Intent> DecodeIntent(std::string_view text) {
  const std::size_t end = text.rfind(kEndTag);
  if (!text.starts_with(kHeader) || end == std::string_view::npos || !text.ends_with('\n')) return std::nullopt;
  std::uint64_t sum = 0;
  if (!ParseNumber(text.substr(end + kEndTag.size(), text.size() - end - kEndTag.size() - 1), sum, 16) ||
      sum != Fnv(kFnvOffset, text.substr(0, end))) {
    return std::nullopt;
  }
  Intent intent;
  std::string_view body = text.substr(kHeader.size(), end - kHeader.size());
  bool first = true;
  while (!body.empty()) {
    const std::size_t newline = body.find('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    const std::vector<std::string_view> words = Words(body.substr(0, newline));
    body.remove_prefix(newline + 1);
    if (first) {
      if (words.size() != 2 || words[0] != "replaces" || (words[1] != "0" && words[1] != "1")) return std::nullopt;
      intent.replaces = words[1] == "1";
      first = false;
      continue;
    }
    const std::optional<IntentFile> file = DecodeFile(words);
    if (!file) return std::nullopt;
    intent.files.push_back(*file);
  }
  if (first) return std::nullopt;
  return intent;
}

bool LooksLikeTornIntent(std::string_view text) {
  return text.size() <= kHeader.size() ? kHeader.starts_with(text) : text.starts_with(kHeader);
}

int ReadSmallFile(const std::string& path, std::size_t limit, std::string& text) {
  text.clear();
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
  const UniqueFd fd(FaultInjected(FaultKind::Open) ? -1 : ::open(path.c_str(), kFlags));
  if (!fd) return errno == ENOENT ? kFileNotFound : CodeFromErrno(errno, Operation::Open);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return kAccessDenied;
  char buffer[4096];
  for (;;) {
    const ssize_t n = FaultInjected(FaultKind::Read) ? -1 : ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CodeFromErrno(errno, Operation::Read);
    if (n == 0) return 0;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > limit) return kAccessDenied;
  }
}

int SyncDirectory(const std::string& directory) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const UniqueFd fd(FaultInjected(FaultKind::Open) ? -1 : ::open(directory.c_str(), kFlags));
  if (!fd) return CodeFromErrno(errno, Operation::Other);
  if ((FaultInjected(FaultKind::Sync) || ::fsync(fd.Get()) != 0) && errno != EINVAL) {
    return CodeFromErrno(errno, Operation::Write);
  }
  return 0;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace rename: a second name made exclusively, the first
  // removed; where there are no hard links either, look first, then rename.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return -1;
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

bool WriterAlive(pid_t pid, std::int64_t changed) {
  if (pid <= 0) return true;
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  // A writer made its names after it started (two seconds of slack for the clocks' rounding).
  const std::optional<std::int64_t> started = ProcessStart(pid);
  return !started || *started <= changed + 2;
}

}  // namespace vexa::dos::intent
