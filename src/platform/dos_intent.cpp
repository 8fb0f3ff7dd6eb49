// Scratch names, the intent file's text and sums, directory sync, the no-replace rename and the
// liveness of a writer: the host details that the commit and its recovery share.
#include "platform/dos_intent.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dos_errors.h"
#include "platform/dos_faults.h"
#include "platform/unique_fd.h"

namespace vexa::dos::intent {
namespace {

constexpr std::string_view kPrefix = ".vexa-";
constexpr std::string_view kHeader = "vexa-intent 2\n";      // written now: word sums
constexpr std::string_view kHeaderBytes = "vexa-intent 1\n";  // of earlier builds: FNV-1a
constexpr std::string_view kEndTag = "end ";
constexpr std::string_view kNone = "*";

constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a, byte by byte: the sum of intents of version 1.
std::uint64_t Fnv(std::uint64_t sum, std::string_view bytes) {
  for (const char c : bytes) sum = (sum ^ static_cast<std::uint8_t>(c)) * kFnvPrime;
  return sum;
}

// The word sum: four lanes, each taking every fourth 8-byte little-endian word of the bytes as
// lane = rotl((lane ^ word) * kWordPrime, 29); a last part shorter than 32 bytes is padded with
// zeros; then the length and the lanes are folded the same way into one value. Each step is a
// bijection of the lane, so a change confined to one word always changes the sum; the four
// lanes' multiplications run side by side, where FNV-1a waits for one multiplication a byte.
constexpr std::uint64_t kWordPrime = 0x9e3779b97f4a7c15ull;

std::uint64_t Mix(std::uint64_t lane, std::uint64_t word) { return std::rotl((lane ^ word) * kWordPrime, 29); }

std::uint64_t WordAt(const unsigned char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

std::uint64_t SumOf(SumKind kind, std::string_view bytes) {
  ContentsSummer summer(kind);
  summer.Add(bytes);
  return summer.Sum();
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

// The start of a process in clock ticks since boot (field 22 of /proc/PID/stat); none when it
// cannot be read.
std::optional<std::uint64_t> ProcessStartTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  std::uint64_t ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22 && !ParseNumber(std::string_view(field), ticks)) return std::nullopt;
  }
  if (ticks == 0) return std::nullopt;
  return ticks;
}

// The start of a process in seconds since the epoch, from /proc; none when it cannot be read.
std::optional<std::int64_t> ProcessStart(pid_t pid) {
  const std::optional<std::uint64_t> ticks = ProcessStartTicks(pid);
  std::ifstream boot("/proc/stat");
  std::int64_t bootTime = -1;
  for (std::string key; boot >> key;) {
    if (key == "btime") {
      boot >> bootTime;
      break;
    }
  }
  const long perSecond = sysconf(_SC_CLK_TCK);
  if (bootTime < 0 || !ticks || perSecond <= 0) return std::nullopt;
  return bootTime + static_cast<std::int64_t>(*ticks / static_cast<std::uint64_t>(perSecond));
}

// The start of this process (`self`, its pid) in clock ticks, read once per process (a forked
// child reads its own); 0 when it cannot be read.
std::uint64_t OwnStartTicks(pid_t self) {
  static pid_t readFor = 0;
  static std::uint64_t ticks = 0;
  if (readFor != self) {
    ticks = ProcessStartTicks(self).value_or(0);
    readFor = self;
  }
  return ticks;
}

}  // namespace

void ContentsSummer::Add(std::string_view bytes) {
  size_ += bytes.size();
  if (kind_ == SumKind::kBytes) {
    fnv_ = Fnv(fnv_, bytes);
    return;
  }
  const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  if (pending_ > 0) {
    const std::size_t taken = std::min(kBlock - pending_, left);
    std::memcpy(block_ + pending_, next, taken);
    pending_ += taken;
    next += taken;
    left -= taken;
    if (pending_ < kBlock) return;
    AddBlocks(block_, 1);
    pending_ = 0;
  }
  AddBlocks(next, left / kBlock);
  next += left / kBlock * kBlock;
  left %= kBlock;
  std::memcpy(block_, next, left);
  pending_ = left;
}

std::uint64_t ContentsSummer::Sum() const {
  if (kind_ == SumKind::kBytes) return fnv_;
  ContentsSummer last = *this;
  if (pending_ > 0) {
    std::memset(last.block_ + pending_, 0, kBlock - pending_);
    last.AddBlocks(last.block_, 1);
  }
  std::uint64_t sum = Mix(kSeeds[0], size_);
  for (const std::uint64_t lane : last.lanes_) sum = Mix(sum, lane);
  return sum;
}

// The lanes are kept in locals while the blocks run, so they stay in registers.
void ContentsSummer::AddBlocks(const unsigned char* blocks, std::size_t count) {
  std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
  for (; count > 0; --count, blocks += kBlock) {
    a = Mix(a, WordAt(blocks));
    b = Mix(b, WordAt(blocks + 8));
    c = Mix(c, WordAt(blocks + 16));
    d = Mix(d, WordAt(blocks + 24));
  }
  lanes_[0] = a;
  lanes_[1] = b;
  lanes_[2] = c;
  lanes_[3] = d;
}

std::string FormatScratchName(const ScratchName& name) {
  const std::string start = name.start == 0 ? "" : "." + std::to_string(name.start);
  return std::string(kPrefix) + name.role + "-" + std::to_string(name.pid) + start + "-" + std::to_string(name.n) +
         "-" + name.rest;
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
  std::string_view pid = parts[1];
  if (const std::size_t dot = pid.find('.'); dot != std::string_view::npos) {
    if (!ParseNumber(pid.substr(dot + 1), name.start) || name.start == 0) return std::nullopt;
    pid = pid.substr(0, dot);
  }
  if (!ParseNumber(pid, name.pid) || name.pid <= 0 || !ParseNumber(parts[2], name.n) || fileName.empty()) {
    return std::nullopt;
  }
  name.rest = std::string(fileName);
  return name;
}

ScratchName OwnScratchName(std::string_view role, unsigned n, std::string_view rest) {
  const pid_t self = getpid();
  return {std::string(role), self, OwnStartTicks(self), n, std::string(rest)};
}

std::string SafeToken(std::string_view token) {
  std::string safe;
  for (const char c : token) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    safe.push_back(kept ? c : '_');
  }
  return safe.empty() ? "_" : safe;
}

Contents ContentsOf(std::span<const std::uint8_t> bytes, SumKind kind) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return {bytes.size(), SumOf(kind, text)};
}

int ReadContents(const std::string& path, Contents& contents, SumKind kind) {
  const UniqueFd fd(FaultInjected(FaultKind::Open) ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? kFileNotFound : CodeFromErrno(errno, Operation::Open);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return kAccessDenied;
  ContentsSummer summer(kind);
  char buffer[65536];
  for (;;) {
    const ssize_t n = FaultInjected(FaultKind::Read) ? -1 : ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CodeFromErrno(errno, Operation::Read);
    if (n == 0) break;
    summer.Add(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  contents = {summer.Size(), summer.Sum()};
  return 0;
}

std::string EncodeIntent(const Intent& intent) {
  std::string text(kHeader);
  text += intent.replaces ? "replaces 1\n" : "replaces 0\n";
  for (const IntentFile& file : intent.files) {
    text += "file " + Escape(file.target) + " " + Escape(file.temp) + " " + Escape(file.keep) + " " +
            (file.existed ? "1 " : "0 ") + std::to_string(file.contents.size) + " " + Hex(file.contents.sum) + "\n";
  }
  text += std::string(kEndTag) + Hex(SumOf(SumKind::kWords, text)) + "\n";
  return text;
}

std::optional<Intent> DecodeIntent(std::string_view text) {
  const std::size_t end = text.rfind(kEndTag);
  const bool current = text.starts_with(kHeader);
  if (!(current || text.starts_with(kHeaderBytes)) || end == std::string_view::npos || !text.ends_with('\n')) {
    return std::nullopt;
  }
  Intent intent;
  intent.sums = current ? SumKind::kWords : SumKind::kBytes;
  std::uint64_t sum = 0;
  if (!ParseNumber(text.substr(end + kEndTag.size(), text.size() - end - kEndTag.size() - 1), sum, 16) ||
      sum != SumOf(intent.sums, text.substr(0, end))) {
    return std::nullopt;
  }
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
  for (const std::string_view header : {kHeader, kHeaderBytes}) {
    if (text.size() <= header.size() ? header.starts_with(text) : text.starts_with(header)) return true;
  }
  return false;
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

bool WriterAlive(const ScratchName& writer, std::int64_t changed) {
  const pid_t pid = writer.pid;
  if (pid <= 0) return true;
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  if (writer.start != 0) {
    const std::optional<std::uint64_t> started = ProcessStartTicks(pid);
    return !started || *started == writer.start;
  }
  // A name of an earlier build: its writer made it after it started (two seconds of slack for
  // the clocks' rounding).
  const std::optional<std::int64_t> started = ProcessStart(pid);
  return !started || *started <= changed + 2;
}

}  // namespace vexa::dos::intent
