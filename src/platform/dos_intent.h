// The host side of a commit shared by the commit and its recovery: scratch names, the intent
// file's text, file sums, directory sync, the no-replace rename, and whether a writer still runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::dos::intent {

// A hidden scratch name: ".vexa-<role>-<pid>.<start>-<n>-<rest>", where <start> is when the
// writer started, in clock ticks since boot; names made by earlier builds (or where that could
// not be read) have no ".<start>" and `start` 0. Roles: "new" (new contents), "bak" (a backup's
// contents), "keep" (old contents), "intent" (rest: the family's token).
struct ScratchName {
  std::string role;
  pid_t pid = 0;
  std::uint64_t start = 0;
  unsigned n = 0;
  std::string rest;
};
std::string FormatScratchName(const ScratchName& name);
std::optional<ScratchName> ParseScratchName(std::string_view fileName);
// A scratch name of this process (its pid and start filled in).
ScratchName OwnScratchName(std::string_view role, unsigned n, std::string_view rest);
// A family token as a file name may hold it: letters, digits, "_" and "-" kept, others "_".
std::string SafeToken(std::string_view token);

// The 64-bit sum an intent gives contents and its own text: kWords (version 2, written now) runs
// over 8-byte words in four lanes; kBytes (version 1, of earlier builds) is FNV-1a byte by byte.
enum class SumKind { kBytes, kWords };

// The sum of one kind over bytes given in pieces of any length: the same as over them whole.
class ContentsSummer {
 public:
  static constexpr std::size_t kBlock = 32;  // four words, one for each lane
  static constexpr std::uint64_t kSeeds[4] = {0x243f6a8885a308d3ull, 0x13198a2e03707344ull, 0xa4093822299f31d0ull,
                                              0x082efa98ec4e6c89ull};  // the lanes' first values
  static constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;  // FNV-1a's offset basis
  explicit ContentsSummer(SumKind kind) : kind_(kind) {}
  void Add(std::string_view bytes);
  std::uint64_t Sum() const;
  std::uint64_t Size() const { return size_; }

 private:
  void AddBlocks(const unsigned char* blocks, std::size_t count);
  SumKind kind_;
  std::uint64_t size_ = 0;
  std::uint64_t fnv_ = kFnvOffset;
  std::uint64_t lanes_[4] = {kSeeds[0], kSeeds[1], kSeeds[2], kSeeds[3]};
  unsigned char block_[kBlock] = {};  // the start of a block not yet complete
  std::size_t pending_ = 0;
};

// The contents of a file as an intent names them: length and 64-bit sum.
struct Contents {
  std::uint64_t size = 0;
  std::uint64_t sum = 0;
  friend bool operator==(const Contents&, const Contents&) = default;
};
Contents ContentsOf(std::span<const std::uint8_t> bytes, SumKind kind = SumKind::kWords);
// Reads a regular file (links followed, a fifo never waited for) for its contents; 0, or the
// code (2 when it is missing, 5 when it is no regular file).
int ReadContents(const std::string& path, Contents& contents, SumKind kind = SumKind::kWords);

// One rename of a commit, by names in the directory: `temp` (the contents) over `target`; `keep`
// holds target's old contents (empty: none); `existed`: target was there before the commit.
// An empty `temp` is a removal of the target (which existed, its old contents in `keep`).
struct IntentFile {
  std::string target;
  std::string temp;
  std::string keep;
  bool existed = false;
  Contents contents;
  bool Removes() const { return temp.empty(); }
};
struct Intent {
  bool replaces = true;  // false: targets are created, never replaced
  SumKind sums = SumKind::kWords;  // how the contents' sums were made (the intent's version)
  std::vector<IntentFile> files;
};
// The intent as text (version 2, whatever `sums` says), its last line the sum of all before
// it, so a torn intent is known.
std::string EncodeIntent(const Intent& intent);
// The intent of a text EncodeIntent made, or an earlier build's version 1 (its `sums` then
// kBytes); none for a torn or foreign text, or a name with "/".
std::optional<Intent> DecodeIntent(std::string_view text);
// True for a text that may be the start of an intent (empty, or beginning with its first line):
// what a writer that died while writing the intent leaves.
bool LooksLikeTornIntent(std::string_view text);
// Reads a small file whole (at most `limit` bytes, more is an error); 0 or the code.
int ReadSmallFile(const std::string& path, std::size_t limit, std::string& text);

// Makes the entries of a directory durable (fsync); 0 or the code. A file system that cannot
// sync a directory keeps its entries by other means and counts as synced.
int SyncDirectory(const std::string& directory);
// Renames `from` to `to` only if `to` does not exist (errno EEXIST then); 0 or -1 with errno.
int RenameNoReplace(const std::string& from, const std::string& to);

// False only when the process that made the file is known to be gone: no process has the pid,
// or the one that has it is another program that got the number again: its start is not the
// name's `start` (exact, in clock ticks), or, for a name without one, it started after the
// file's name was made (`changed`, its ctime in seconds).
bool WriterAlive(const ScratchName& writer, std::int64_t changed);

}  // namespace vexa::dos::intent
