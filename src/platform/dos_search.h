// Directory search by pattern and attribute mask (find first, find next) on the current host:
// each search keeps its own state in its search record, so searches may nest freely.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::dos {

// Attribute bits of a found entry and of a search mask.
constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kHidden = 0x02;
constexpr std::uint8_t kSystem = 0x04;
constexpr std::uint8_t kVolumeLabel = 0x08;
constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint8_t kArchive = 0x20;
constexpr std::uint8_t kAnyFile = 0x3F;

// What a search still has to look at; filled by FindFirst, used up by FindNext.
struct SearchCandidate {
  enum class Kind { Label, Dot, Entry };
  Kind kind = Kind::Entry;
  std::string name;      // the DOS name to report
  std::string hostPath;  // "." and "..": their directories on the host (empty for the others)
  std::string hostName;  // an entry: its host name in the searched directory
  bool hidden = false;   // the host name starts with "."
  std::time_t labelTime = 0;
};

// A search record: the entry found last, and the search's own state.
struct SearchRec {
  std::uint8_t attr = 0;   // kDirectory, kVolumeLabel, kArchive, kHidden, kReadOnly
  std::int32_t time = 0;   // packed DOS date (high word) and time (low word), local time
  std::int32_t size = 0;   // bytes, clamped to 2,147,483,647; 0 for a directory or label
  std::string name;        // up to 12 characters: name, dot, extension
  std::uint8_t mask = 0;
  std::vector<SearchCandidate> candidates;
  std::size_t next = 0;
  std::string hostDirectory;  // the searched directory on the host
  // The searched directory, open while entries are left to look at, so that each entry is
  // looked up by its own name rather than by its whole path. Shared by copies of the record;
  // closed with the last of them, or when the search ends. Empty when it could not be opened.
  std::shared_ptr<const int> directory;
};

// Starts a search of the directory named by `pattern`'s path part ("B:\SRC\*.*", "*.*",
// "A:*.TXT") for names matching its last part. An entry is found when every one of its hidden,
// system, directory and label bits is in `attributes`; a mask of exactly kVolumeLabel finds only
// the label. Order: the label entry first in the root of a drive that has a label, "." and ".."
// first in a subdirectory, then the entries in host-name byte order. A link to a file is that
// file; links to directories, broken links, sockets, fifos and devices are never found.
// Returns 0 with the first entry in `search`, 18 when nothing matches, 3 when the directory is
// missing, 5 when it cannot be listed, 15 or 152 for the drive. The pending I/O result is not
// touched: the code is the result.
int FindFirst(std::string_view pattern, std::uint8_t attributes, SearchRec& search);
// The next entry of the same search: 0, or 18 when there are no more, or when held work must
// stop (platform::HeldWorkStopping: a walk told to end is abandoned at its next entry).
int FindNext(SearchRec& search);

// A host time as a packed DOS date and time in local time, clamped to
// 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
std::int32_t PackDosTime(std::time_t time);

}  // namespace vexa::dos
