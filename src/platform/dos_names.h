// DOS names on a host file system: short 8.3 names for host names, names for new files,
// wildcard matching of 8.3 names, and DOS path texts split into drive and components or joined.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::dos {

// True for a name DOS accepts as it stands: base of 1-8 characters, optionally a dot and an
// extension of 1-3, upper case, none of the characters DOS forbids, no blank, ASCII only.
bool IsValidShortName(std::string_view name);

// A short name held in place ("NAME.EXT", at most 15 bytes kept), so that a directory's names
// are made and held with no allocation per name. The bytes past the name are kept zero, so the
// 16 bytes of two equal names are equal.
class ShortName {
 public:
  ShortName() = default;
  explicit ShortName(std::string_view name) { Append(name); }
  // The first `length` bytes of `bytes`, whose other bytes are zero (a name built in place).
  static ShortName FromPadded(const std::array<char, 16>& bytes, std::size_t length) {
    ShortName name;
    std::memcpy(name.bytes_.data(), bytes.data(), kCapacity);
    name.length_ = static_cast<std::uint8_t>(std::min(length, kCapacity));
    return name;
  }
  void Assign(std::string_view name) { *this = ShortName(name); }
  void Append(char c) {
    if (length_ < kCapacity) bytes_[length_++] = c;
  }
  void Append(std::string_view text) {
    const std::size_t n = std::min<std::size_t>(text.size(), kCapacity - length_);
    if (n != 0) std::memcpy(bytes_.data() + length_, text.data(), n);
    length_ = static_cast<std::uint8_t>(length_ + n);
  }
  std::string_view view() const { return {bytes_.data(), length_}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  bool empty() const { return length_ == 0; }
  std::size_t size() const { return length_; }
  friend bool operator==(const ShortName& a, const ShortName& b) { return a.view() == b.view(); }
  friend bool operator==(const ShortName& a, std::string_view b) { return a.view() == b; }

 private:
  static constexpr std::size_t kCapacity = 15;
  std::array<char, kCapacity> bytes_{};
  std::uint8_t length_ = 0;
};
static_assert(sizeof(ShortName) == 16);

// Short names some entries of one directory keep, by host name: the names they were given
// before, which they bear for as long as they are there, as on a FAT disk.
using KeptNames = std::map<std::string, std::string, std::less<>>;

// The short names of one directory's entries. `hostNames` must be in host-name byte order;
// the result has one name per entry, in the same order, all different. An entry `kept` names
// bears its kept name when that is a short name of its host name (ShortNameFits) and no entry
// earlier in byte order keeps it too. Every other entry's name is its own name upper-cased when
// that is already a valid 8.3 name no entry before it and no kept name has; otherwise a basis
// name (forbidden and non-ASCII characters as "_", blanks and leading dots dropped, base up to
// the first dot cut to 8, extension the first 3 after the last dot) with the smallest numeric
// tail "~N" no entry before it and no kept name has, the base cut so that base and tail fit in 8.
// Without kept names, each name depends only on the entries before it.
// `names` gets one short name per host name (it must be as long as `hostNames`).
void MakeShortNames(std::span<const std::string_view> hostNames, const KeptNames* kept, std::span<ShortName> names);
// The same as texts.
std::vector<std::string> MakeShortNames(const std::vector<std::string>& hostNames, const KeptNames* kept = nullptr);

// True when `shortName` is one MakeShortNames can give `hostName`: its own name upper-cased,
// or its basis name with some numeric tail "~N" (N from 1, no leading zero).
bool ShortNameFits(std::string_view hostName, std::string_view shortName);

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
// True when the pattern is all "?" ("*.*"): every name matches it.
bool MatchesEveryName(const FcbName& pattern);

// A DOS path text taken apart: "B:\SRC\..\LIB", "A:LIST.TXT", "SUB/FILE" (a slash counts as a
// backslash). `drive` is 0 for A, or -1 when the text names no drive.
struct DosPath {
  int drive = -1;
  bool absolute = false;                // starts at the drive's root
  std::vector<std::string> components;  // as written, "." and ".." included, empty ones left out
  bool endsWithSeparator = false;
};
DosPath ParseDosPath(std::string_view path);

// A DOS path inside `directory`: "C:\CATALOG" + "CAT.DAT" is "C:\CATALOG\CAT.DAT"; after "C:",
// "C:\" or an empty directory the name follows without a separator.
std::string JoinDosPath(std::string_view directory, std::string_view name);

}  // namespace vexa::dos
