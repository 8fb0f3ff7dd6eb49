// DOS names on a host file system: short 8.3 names for host names, names for new files,
// wildcard matching of 8.3 names, and DOS path texts split into drive and components.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::dos {

// ASCII letters upper-cased; every other byte (code page 437 above 7Fh too) unchanged.
std::string UpperAscii(std::string_view text);

// True for a name DOS accepts as it stands: base of 1-8 characters, optionally a dot and an
// extension of 1-3, upper case, none of the characters DOS forbids, no blank, ASCII only.
bool IsValidShortName(std::string_view name);

// The short names of one directory's entries. `hostNames` must be in host-name byte order;
// the result has one name per entry, in the same order, all different. Each name is the entry's
// own name upper-cased when that is already a valid 8.3 name no earlier entry has; otherwise a
// basis name (forbidden and non-ASCII characters as "_", blanks and leading dots dropped, base up
// to the first dot cut to 8, extension the first 3 after the last dot) with the smallest
// numeric tail "~N" no earlier entry has, the base cut so that base and tail fit in 8.
std::vector<std::string> MakeShortNames(const std::vector<std::string>& hostNames);

// The DOS form of a name a caller gives: upper case, base cut to 8 and extension to 3 as DOS
// cuts them ("FOO." is FOO). Empty when the result is no valid 8.3 name (wildcards, forbidden
// characters, blanks, non-ASCII bytes, more than one dot, nothing before the dot).
std::string NormalizeDosName(std::string_view component);

// The 11-character blank-padded form of a name or pattern, as a file control block holds it:
// "*" fills the rest of its part with "?". "." and ".." keep their dots in the base.
using FcbName = std::array<char, 11>;
FcbName ToFcbName(std::string_view nameOrPattern);

// DOS wildcard matching of an 8.3 name: "?" matches any one character or the blank padding,
// "*" the rest of the base or of the extension. "*.*" matches every name; "*" alone matches only
// names without an extension, as DOS has it.
bool MatchesPattern(std::string_view name, std::string_view pattern);
// The same with the pattern already in FCB form, for matching many names against one pattern.
bool MatchesPattern(std::string_view name, const FcbName& pattern);

// A DOS path text taken apart: "B:\SRC\..\LIB", "A:LIST.TXT", "SUB/FILE" (a slash counts as a
// backslash). `drive` is 0 for A, or -1 when the text names no drive.
struct DosPath {
  int drive = -1;
  bool absolute = false;                // starts at the drive's root
  std::vector<std::string> components;  // as written, "." and ".." included, empty ones left out
  bool endsWithSeparator = false;
};
DosPath ParseDosPath(std::string_view path);

// A name inside a DOS directory: "C:\CATALOG" + "CATR.DAT" is "C:\CATALOG\CATR.DAT"; "C:", "C:\"
// and "" (the current directory) take no separator.
std::string JoinDosPath(std::string_view directory, std::string_view name);

}  // namespace vexa::dos
