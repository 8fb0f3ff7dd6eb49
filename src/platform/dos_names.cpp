// Short names made the VFAT way (basis name and numeric tail), the DOS cut of typed names,
// FCB-style wildcard matching and the splitting of DOS path texts.
#include "platform/dos_names.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/letter_case.h"

namespace vexa::dos {

namespace {

constexpr std::string_view kForbidden = "+,;=[]*?<>|\":\\/";

// Bytes that cannot stand in a short name: not ASCII, control characters and the forbidden ones.
constexpr std::array<bool, 256> kLossyBytes = [] {
  std::array<bool, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) table[byte] = byte >= 0x7F || byte < 0x20;
  for (char c : kForbidden) table[static_cast<std::uint8_t>(c)] = true;
  return table;
}();

bool IsLossyByte(char c) { return kLossyBytes[static_cast<std::uint8_t>(c)]; }

// A basis name in place: base (at most 8) and extension (at most 3), upper case.
struct Basis {
  std::array<char, 8> base{};
  std::array<char, 3> extension{};
  std::uint8_t baseLength = 0;
  std::uint8_t extensionLength = 0;
  std::string_view Base() const { return {base.data(), baseLength}; }
  std::string_view Extension() const { return {extension.data(), extensionLength}; }
};

// Each byte as a short name holds it: upper case, and "_" for a lossy byte.
constexpr std::array<char, 256> kBasisBytes = [] {
  std::array<char, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = kLossyBytes[byte] ? '_' : platform::UpperCase(static_cast<char>(byte));
  }
  return table;
}();

// Steps 1-3 of the short-name rule: upper case, lossy bytes as "_", blanks and leading dots
// dropped, base up to the first dot (at most 8), extension the first 3 after the last dot.
// Reads only the bytes it keeps and looks for the dots, with no copy of the name.
Basis MakeBasis(std::string_view hostName) {
  Basis basis;
  const char* p = hostName.data();
  const char* const end = p + hostName.size();
  while (p < end && (*p == ' ' || *p == '.')) ++p;  // from here on, p is a byte that is kept
  if (p == end) return basis;
  const auto* firstDot = static_cast<const char*>(std::memchr(p, '.', static_cast<std::size_t>(end - p)));
  const char* const baseEnd = firstDot != nullptr ? firstDot : end;
  std::uint8_t n = 0;
  for (const char* q = p; q < baseEnd && n < basis.base.size(); ++q) {
    if (*q != ' ') basis.base[n++] = kBasisBytes[static_cast<std::uint8_t>(*q)];
  }
  basis.baseLength = n;
  if (firstDot == nullptr) return basis;
  const char* q = end;
  while (*(q - 1) != '.') --q;  // just after the last dot (there is one: firstDot)
  n = 0;
  for (; q < end && n < basis.extension.size(); ++q) {
    if (*q != ' ') basis.extension[n++] = kBasisBytes[static_cast<std::uint8_t>(*q)];
  }
  basis.extensionLength = n;
  return basis;
}

std::string JoinName(std::string_view base, std::string_view extension) {
  std::string name(base);
  if (!extension.empty()) {
    name.push_back('.');
    name.append(extension);
  }
  return name;
}

// A short name's 16 bytes as two words: equal names, equal keys.
struct PackedName {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool operator==(const PackedName&) const = default;
};

PackedName Pack(const ShortName& name) {
  std::array<std::uint64_t, 2> words{};
  std::memcpy(words.data(), &name, sizeof words);
  return PackedName{words[0], words[1]};
}
static_assert(sizeof(PackedName) == sizeof(ShortName));

// The short names of one listing with a number each, in one table of open addressing that grows
// by doubling: no allocation per name, as a node-based set would make.
class NameTable {
 public:
  explicit NameTable(std::size_t expected) {
    std::size_t size = 16;
    while (size < expected * 2) size *= 2;
    slots_.resize(size);
  }
  // The number kept for `name`, or null when it is not in the table.
  unsigned* Find(const ShortName& name) { return Find(Pack(name)); }
  bool Contains(const ShortName& name) { return Find(name) != nullptr; }
  // The number of `name`, put in with `value` when it was not there.
  unsigned& Insert(const ShortName& name, unsigned value = 0) { return *Put(Pack(name), value).first; }
  // Puts `name` in; false when it was there already.
  bool TryInsert(const ShortName& name) { return Put(Pack(name), 0).second; }

 private:
  struct Slot {
    PackedName key;
    unsigned value = 0;
    bool used = false;
  };

  std::size_t Home(const PackedName& key) const {
    const std::uint64_t mixed = (key.low ^ (key.high * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(mixed >> 32) & (slots_.size() - 1);
  }
  // The number of `key` and whether it was put in now: one probe finds it or its free slot.
  std::pair<unsigned*, bool> Put(const PackedName& key, unsigned value) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    std::size_t i = Home(key);
    for (; slots_[i].used; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].key == key) return {&slots_[i].value, false};
    }
    ++count_;
    slots_[i] = Slot{key, value, true};
    return {&slots_[i].value, true};
  }
  unsigned* Find(const PackedName& key) {
    for (std::size_t i = Home(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (!slots_[i].used) return nullptr;
      if (slots_[i].key == key) return &slots_[i].value;
    }
  }
  std::size_t FreeSlotFor(const PackedName& key) const {
    std::size_t i = Home(key);
    while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
    return i;
  }
  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.used) slots_[FreeSlotFor(slot.key)] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

using TakenNames = NameTable;

// The basis cut for a tail of `tailLength` characters (the "~" and the digits).
std::string_view CutBase(const Basis& basis, std::size_t tailLength) {
  const std::size_t room = tailLength >= 8 ? 0 : 8 - tailLength;
  return basis.Base().substr(0, room);
}

// The basis as one text ("BASE.EXT"), the key its tails are counted under.
ShortName BasisKey(const Basis& basis) {
  ShortName key(basis.Base());
  if (basis.extensionLength != 0) {
    key.Append('.');
    key.Append(basis.Extension());
  }
  return key;
}

// The basis with the smallest tail "~N" that `taken` does not hold, put into `taken`.
// `firstFree` holds, per basis, a tail below which every one is taken: names are only ever added
// to `taken`, so the search goes on from there and a directory of many similar names costs no
// quadratic time.
ShortName NameWithTail(const Basis& basis, TakenNames& taken, NameTable& firstFree) {
  unsigned& n = firstFree.Insert(BasisKey(basis), 1);
  for (;; ++n) {
    char digits[16];
    char* digitsEnd = std::to_chars(digits, digits + sizeof digits, n).ptr;
    const auto tailLength = static_cast<std::size_t>(digitsEnd - digits) + 1;
    // Built in place: the cut base, "~", the digits, and "." with the extension.
    std::array<char, 16> bytes{};
    std::size_t length = CutBase(basis, tailLength).size();
    std::copy_n(basis.base.data(), length, bytes.data());
    bytes[length++] = '~';
    for (const char* d = digits; d < digitsEnd && length < 15; ++d) bytes[length++] = *d;
    if (basis.extensionLength != 0 && length + 1 + basis.extensionLength <= 15) {
      bytes[length++] = '.';
      std::copy_n(basis.extension.data(), basis.extensionLength, bytes.data() + length);
      length += basis.extensionLength;
    }
    const ShortName candidate = ShortName::FromPadded(bytes, length);
    if (taken.TryInsert(candidate)) return candidate;
  }
}

// The host name upper-cased when that is a valid 8.3 name (IsValidShortName of the upper case), else
// empty: one pass over the name, for the common case. Such a name has no lossy byte.
ShortName ShortNameAsIs(std::string_view hostName) {
  if (hostName.empty() || hostName.size() > 12) return {};
  std::array<char, 16> upper{};
  std::size_t dot = 0;  // the position of the dot + 1; 0: none yet
  for (std::size_t i = 0; i < hostName.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(hostName[i]);
    if (byte == '.') {
      if (dot != 0) return {};
      dot = i + 1;
    } else if (byte == ' ' || kLossyBytes[byte]) {
      return {};
    }
    upper[i] = kBasisBytes[byte];  // the byte upper-cased (no lossy byte reaches here)
  }
  const std::size_t base = dot == 0 ? hostName.size() : dot - 1;
  const std::size_t extension = dot == 0 ? 0 : hostName.size() - dot;
  if (base < 1 || base > 8 || extension > 3 || (dot != 0 && extension == 0)) return {};
  return ShortName::FromPadded(upper, hostName.size());
}

// Cuts one part of a typed name as DOS does and reports whether it holds only name bytes.
bool CutPart(std::string_view part, std::size_t width, std::string& out) {
  for (char c : part) {
    if (c == ' ' || c == '.' || IsLossyByte(c)) return false;
  }
  out = platform::UpperCase(part.substr(0, width));
  return true;
}

// One part of an FCB name: `width` characters, "*" fills the rest with "?".
void FillFcbPart(std::string_view part, char* out, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) out[i] = ' ';
  for (std::size_t i = 0; i < part.size() && i < width; ++i) {
    if (part[i] == '*') {
      for (std::size_t j = i; j < width; ++j) out[j] = '?';
      return;
    }
    out[i] = platform::UpperCase(part[i]);
  }
}

}  // namespace

bool IsValidShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  for (std::string_view part : {base, extension}) {
    for (char c : part) {
      if (c == ' ' || c == '.' || IsLossyByte(c) || platform::UpperCase(c) != c) return false;
    }
  }
  return true;
}

bool ShortNameFits(std::string_view hostName, std::string_view shortName) {
  if (!IsValidShortName(shortName)) return false;
  if (ShortNameAsIs(hostName) == shortName) return true;
  const Basis basis = MakeBasis(hostName);
  const std::size_t dot = shortName.find('.');
  const std::string_view base = shortName.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : shortName.substr(dot + 1);
  const std::size_t tilde = base.rfind('~');
  if (tilde == std::string_view::npos || extension != basis.Extension()) return false;
  const std::string_view digits = base.substr(tilde + 1);
  if (digits.empty() || digits.front() == '0' || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  return base.substr(0, tilde) == CutBase(basis, digits.size() + 1);
}

void MakeShortNames(std::span<const std::string_view> hostNames, const KeptNames* kept, std::span<ShortName> names) {
  for (ShortName& name : names) name = ShortName();
  TakenNames taken(hostNames.size());
  // Kept names first, so that no other entry can take one while its entry is there.
  for (std::size_t i = 0; kept != nullptr && i < hostNames.size(); ++i) {
    const auto it = kept->find(hostNames[i]);
    if (it == kept->end() || !ShortNameFits(hostNames[i], it->second) || taken.Contains(ShortName(it->second))) {
      continue;
    }
    names[i].Assign(it->second);
    taken.Insert(names[i]);
  }
  NameTable firstFree(hostNames.size() / 4);
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    if (!names[i].empty()) continue;
    const ShortName asIs = ShortNameAsIs(hostNames[i]);
    names[i] = !asIs.empty() && taken.TryInsert(asIs) ? asIs : NameWithTail(MakeBasis(hostNames[i]), taken, firstFree);
  }
}

std::vector<std::string> MakeShortNames(const std::vector<std::string>& hostNames, const KeptNames* kept) {
  const std::vector<std::string_view> views(hostNames.begin(), hostNames.end());
  std::vector<ShortName> made(hostNames.size());
  MakeShortNames(views, kept, made);
  std::vector<std::string> names;
  names.reserve(made.size());
  for (const ShortName& name : made) names.push_back(name.str());
  return names;
}

std::string NormalizeDosName(std::string_view component) {
  const std::size_t dot = component.find('.');
  std::string base;
  std::string extension;
  if (!CutPart(component.substr(0, dot), 8, base) || base.empty()) return {};
  if (dot != std::string_view::npos && !CutPart(component.substr(dot + 1), 3, extension)) return {};
  return JoinName(base, extension);
}

FcbName ToFcbName(std::string_view nameOrPattern) {
  FcbName fcb;
  fcb.fill(' ');
  if (nameOrPattern == "." || nameOrPattern == "..") {
    for (std::size_t i = 0; i < nameOrPattern.size(); ++i) fcb[i] = '.';
    return fcb;
  }
  const std::size_t dot = nameOrPattern.find('.');
  FillFcbPart(nameOrPattern.substr(0, dot), fcb.data(), 8);
  if (dot != std::string_view::npos) FillFcbPart(nameOrPattern.substr(dot + 1), fcb.data() + 8, 3);
  return fcb;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  return MatchesPattern(name, ToFcbName(pattern));
}

bool MatchesPattern(std::string_view name, const FcbName& pattern) {
  const FcbName fcbName = ToFcbName(name);
  for (std::size_t i = 0; i < fcbName.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != fcbName[i]) return false;
  }
  return true;
}

bool MatchesEveryName(const FcbName& pattern) {
  return std::all_of(pattern.begin(), pattern.end(), [](char c) { return c == '?'; });
}

std::string JoinDosPath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty() && path.back() != '\\' && path.back() != ':') path.push_back('\\');
  return path.append(name);
}

DosPath ParseDosPath(std::string_view path) {
  DosPath parsed;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = platform::UpperCase(path[0]);
    parsed.drive = (letter >= 'A' && letter <= 'Z') ? letter - 'A' : 26;  // 26: no such drive
    path.remove_prefix(2);
  }
  auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
  parsed.absolute = !path.empty() && isSeparator(path.front());
  parsed.endsWithSeparator = !path.empty() && isSeparator(path.back());
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    if (end > start) parsed.components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parsed;
}

}  // namespace vexa::dos
