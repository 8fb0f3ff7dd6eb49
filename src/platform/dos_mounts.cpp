// Reading the mount table: one line per mount, fields separated by blanks, the optional fields
// ended by "-" before the file system type and the mount source.
#include "platform/dos_mounts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace vexa::dos {

namespace {

// Turns mountinfo text into MountEntry records and searches them for the mount a drive needs.
// ReadMountInfo loads the text through ReadSmallHostFile, cuts it at line feeds and passes each
// line to ParseMountLine, which splits it into fields and decodes them. NewestMediaMount and
// MountAt walk the resulting vector from its end, so they depend on the file order being kept.
bool IsOctalDigit(char c) { return c >= '0' && c <= '7'; }

// "major:minor" into its two numbers.
bool ParseDeviceNumbers(const std::string& field, unsigned& major, unsigned& minor) {
  const std::size_t colon = field.find(':');
  if (colon == std::string::npos) return false;
  char* end = nullptr;
  major = static_cast<unsigned>(std::strtoul(field.c_str(), &end, 10));
  // The number must stop exactly at the colon: "8:17" gives 8 and 17, "8x:17" is refused.
  if (end != field.c_str() + colon) return false;
  minor = static_cast<unsigned>(std::strtoul(field.c_str() + colon + 1, &end, 10));
  return *end == '\0';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The blank-separated fields of a line, as a stream's >> would give them, without a stream.
std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) fields.emplace_back(line.substr(start, i - start));
  }
  return fields;
}

// One mountinfo line; false when it lacks the fields we need.
bool ParseMountLine(std::string_view line, MountEntry& entry) {
  // Split before unescaping: a blank inside a mount point is still "\040" here and cannot break
  // the field in two.
  const std::vector<std::string> fields = SplitFields(line);
  if (fields.size() < 7 || !ParseDeviceNumbers(fields[2], entry.major, entry.minor)) return false;
  entry.mountPoint = UnescapeMountField(fields[4]);
  // The optional fields start at index 6; a line without any has its "-" right there.
  std::size_t separator = 6;
  while (separator < fields.size() && fields[separator] != "-") ++separator;
  // Also catches a line without "-", where separator has run to fields.size().
  if (separator + 2 >= fields.size()) return false;
  entry.fsType = fields[separator + 1];
  entry.source = UnescapeMountField(fields[separator + 2]);
  return true;
}

std::string RealPathOr(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return path;
  return buffer;
}

bool IsStrictlyBelow(const std::string& path, std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  // The root needs its own case: the test below would look for a second "/" at position 1.
  if (directory == "/") return path.size() > 1 && path[0] == '/';
  // The "/" after the prefix keeps "/media2/x" from counting as below "/media".
  return path.size() > directory.size() + 1 && path.compare(0, directory.size(), directory) == 0 &&
         path[directory.size()] == '/';
}

}  // namespace

std::string UnescapeMountField(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const bool escape = field[i] == '\\' && i + 3 < field.size() && IsOctalDigit(field[i + 1]) &&
                        IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3]);
    if (escape) {
      // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. The result is not scanned again, so
      // "\134040" becomes the text "\040".
      text.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

std::optional<std::string> ReadSmallHostFile(const std::string& path, std::size_t limit) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char chunk[4096];
  for (;;) {
    const ssize_t count = read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    // The limit is tested before appending, so content can pass it by up to one chunk; the resize
    // after the loop trims that.
    if (count <= 0 || content.size() >= limit) break;
    content.append(chunk, static_cast<std::size_t>(count));
  }
  close(fd);
  if (content.size() > limit) content.resize(limit);
  return content;
}

std::vector<MountEntry> ReadMountInfo(const std::string& path) {
  std::vector<MountEntry> mounts;
  const std::string text = ReadSmallHostFile(path).value_or(std::string());
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // A fresh entry for each line, since a refused line may leave it half filled.
    MountEntry entry;
    if (ParseMountLine(std::string_view(text).substr(start, end - start), entry)) mounts.push_back(std::move(entry));
    start = end + 1;
  }
  return mounts;
}

std::string NewestMediaMount(const std::vector<MountEntry>& mounts, const std::vector<std::string>& mediaDirs) {
  // The mount order outranks the order of mediaDirs.
  for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
    for (const std::string& directory : mediaDirs) {
      if (!directory.empty() && IsStrictlyBelow(it->mountPoint, directory)) return it->mountPoint;
    }
  }
  return {};
}

std::optional<MountEntry> MountAt(const std::vector<MountEntry>& mounts, const std::string& directory) {
  const std::string wanted = RealPathOr(directory);
  // From the end, because a later mount on the same directory covers the earlier one.
  for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
    if (it->mountPoint == wanted || it->mountPoint == directory) return *it;
  }
  return std::nullopt;
}

}  // namespace vexa::dos
