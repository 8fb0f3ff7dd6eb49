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

// A hidden scratch name: ".vexa-<role>-<pid>-<n>-<rest>". Roles: "new" (new contents), "bak"
// (a backup's contents), "keep" (old contents), "intent" (rest: the family's token).
struct ScratchName {
  std::string role;
  pid_t pid = 0;
  unsigned n = 0;
  std::string rest;
};
std::string FormatScratchName(const ScratchName& name);
std::optional<ScratchName> ParseScratchName(std::string_view fileName);
// A family token as a file name may hold it: letters, digits, "_" and "-" kept, others "_".
std::string SafeToken(std::string_view token);

// The contents of a file as an intent names them: length and 64-bit FNV-1a sum.
struct Contents {
  std::uint64_t size = 0;
  std::uint64_t sum = 0;
  friend bool operator==(const Contents&, const Contents&) = default;
};
Contents ContentsOf(std::span<const std::uint8_t> bytes);
// Reads a regular file (links followed, a fifo never waited for) for its contents; 0, or the
// code (2 when it is missing, 5 when it is no regular file).
int ReadContents(const std::string& path, Contents& contents);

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
  std::vector<IntentFile> files;
};
// The intent as text, its last line the sum of all before it, so a torn intent is known.
std::string EncodeIntent(const Intent& intent);
// The intent of a text EncodeIntent made; none for a torn or foreign text, or a name with "/".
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
// or the one that has it started after the file's name was made (`changed`, its ctime in
// seconds), so it is another program that got the number again.
bool WriterAlive(pid_t pid, std::int64_t changed);

}  // namespace vexa::dos::intent
