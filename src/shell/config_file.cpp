// Parsing VEXA.CFG from its bytes: the line reading and number reading of the text-file layer
// applied to a buffer, the cuts of the two text settings, and the ranges of the others.
#include "shell/config_file.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>

#include "console/colours.h"
#include "console/text.h"
#include "platform/dos_errors.h"
#include "reports/print_device.h"

namespace vexa::shell {
namespace {

// The lines of a buffer one after the other, as ReadLine gives them.
struct LineReader {
  std::string_view bytes;
  std::size_t position = 0;

  // The next line cut to maxLength; false at the end of the buffer (no line left).
  bool Next(std::size_t maxLength, std::string_view& line) {
    if (position >= bytes.size()) return false;
    const std::size_t end = bytes.find('\n', position);
    const std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
    line = bytes.substr(position, stop - position);
    position = end == std::string_view::npos ? stop : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = line.substr(0, maxLength);
    return true;
  }
};

// A decimal integer with blanks or tabs around it and an optional sign; false when the line
// holds anything else or a number too large for a long.
bool ParseNumber(std::string_view line, long& value) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const std::size_t last = line.find_last_not_of(" \t");
  const char* begin = line.data() + first;
  const char* end = line.data() + last + 1;
  if (*begin == '+' && ++begin != end && *begin == '-') return false;
  const auto [stop, error] = std::from_chars(begin, end, value);
  return error == std::errc{} && stop == end;
}

char FirstCharacter(std::string_view line) { return line.empty() ? '\0' : line[0]; }

bool ValidAutoLoad(char letter) { return letter == 'Y' || letter == 'S' || letter == 'B' || letter == 'N'; }

// The number as a setting of range 1..count, or fallback outside it.
int InRangeOr(long number, int count, int fallback) {
  return number >= 1 && number <= count ? static_cast<int>(number) : fallback;
}

ConfigFileResult Failed(int line, int code) {
  ConfigFileResult result;
  result.ioCode = code;
  result.failedLine = line;
  return result;
}

}  // namespace

ConfigFileResult ParseConfigFile(std::string_view bytes) {
  LineReader reader{bytes};
  std::string_view lines[kConfigFileLines];
  for (int i = 0; i < kConfigFileLines; ++i) {
    if (!reader.Next(kConfigLineLengths[static_cast<std::size_t>(i)], lines[i])) {
      return Failed(i + 1, dos::kDiskReadError);
    }
    // A number line is judged as it is read: a bad one fails before a later line is missed.
    long number = 0;
    if (i >= 4 && !ParseNumber(lines[i], number)) return Failed(i + 1, dos::kInvalidNumericFormat);
  }
  const settings::Config defaults;
  ConfigFileResult result;
  settings::Config& config = result.settings.config;
  config.CatalogPath = std::string(lines[0]);
  config.CatalogName = std::string(lines[1]);
  config.ReadDrive = FirstCharacter(lines[2]);
  config.AutoLoad = ValidAutoLoad(FirstCharacter(lines[3])) ? FirstCharacter(lines[3]) : defaults.AutoLoad;
  long device = 0;
  long colours = 0;
  ParseNumber(lines[4], device);
  ParseNumber(lines[5], colours);
  config.PrintDevice = InRangeOr(device, static_cast<int>(reports::kDeviceNames.size()), defaults.PrintDevice);
  result.settings.colourSetIndex = InRangeOr(colours, console::kColourSetCount, console::kDefaultColourSet);
  if (config.CatalogPath.size() >= 2 && config.CatalogPath[1] == ':') {
    result.settings.hasCatalogDrive = true;
    result.settings.catalogDrive = console::UpperCase(config.CatalogPath.substr(0, 1))[0];
  }
  return result;
}

}  // namespace vexa::shell
