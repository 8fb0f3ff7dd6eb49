// The contents of VEXA.CFG taken apart: six lines of bytes into the settings they hold, with
// the I/O code of the first line that cannot be read. No screen, no files.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "settings/settings.h"

namespace vexa::shell {

// The lines VEXA.CFG holds, in order: path, name, read drive, auto load, device, colour set.
constexpr int kConfigFileLines = 6;

// The characters of each line that are read: the path and the name are cut to their settings'
// lengths, the letters are first characters, and a number is judged by its first 255
// characters (the longest line a text read keeps). The rest of a longer line is skipped.
constexpr std::array<std::size_t, kConfigFileLines> kConfigLineLengths{40, 12, 1, 1, 255, 255};

// What a configuration file gives the program.
struct ConfigFileSettings {
  settings::Config config;  // every field as read, within its range (an out-of-range value is its default)
  int colourSetIndex = 3;
  bool hasCatalogDrive = false;  // the path's second character is ":"
  char catalogDrive = '\0';      // then its first character in upper case
};

struct ConfigFileResult {
  // 0 when all six lines were read; else the code the text-file layer gives for the first line
  // that fails: 100 (the file ends before it) or 106 (a number line that is no number).
  int ioCode = 0;
  int failedLine = 0;  // 1..6 with ioCode, else 0
  // Meaningful only when ioCode is 0 (the caller then takes them; otherwise the defaults).
  ConfigFileSettings settings;
};

// Reads the six lines from the file's bytes exactly as the text-file layer reads them: a line
// ends at LF, one CR before it is dropped, a last line without LF counts, each line is cut to
// its kConfigLineLengths, and nothing after the sixth line is looked at. So line 1 holds up to
// 40 characters, line 2 up to 12; lines 3 and 4 give their first character (character 0 for an
// empty line); lines 5 and 6 are decimal integers with optional sign and surrounding blanks or
// tabs. A print device outside 1..6, a colour set
// outside 1..3 or an auto-load letter other than Y, S, B, N takes that setting's default, so the
// settings never index outside a table.
ConfigFileResult ParseConfigFile(std::string_view bytes);

}  // namespace vexa::shell
