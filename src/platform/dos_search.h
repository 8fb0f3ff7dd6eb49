// Directory search by pattern and attribute mask (find first, find next) on the current host:
// each search keeps its own state in its search record, so searches may nest freely.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"
#include "platform/unique_fd.h"

namespace vexa::dos {

// Attribute bits of a found entry and of a search mask.
constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kHidden = 0x02;
constexpr std::uint8_t kSystem = 0x04;
constexpr std::uint8_t kVolumeLabel = 0x08;
constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint8_t kArchive = 0x20;
constexpr std::uint8_t kAnyFile = 0x3F;

struct Listing;
struct ListedName;

// What a search still has to look at; filled by FindFirst, used up by FindNext.
struct SearchCandidate {
  enum class Kind { Label, Dot, Entry };
  Kind kind = Kind::Entry;
  ShortName name;                     // the label or dots: the DOS name to report
  const ListedName* entry = nullptr;  // an entry: its names, in the listing the search holds
  bool hidden = false;                // the host name starts with "."
  std::time_t labelTime = 0;
};

// A search record: the entry found last, and the search's own state. Move-only: it owns the
// searched directory while the search runs.
struct SearchRec {
  std::uint8_t attr = 0;   // kDirectory, kVolumeLabel, kArchive, kHidden, kReadOnly
  std::int32_t time = 0;   // packed DOS date (high word) and time (low word), local time
  std::int32_t size = 0;   // bytes, clamped to 2,147,483,647; 0 for a directory or label
  std::string name;        // up to 12 characters: name, dot, extension
  // The entry as the host gave it: its own name (empty for the label, "." and ".."), its size
  // in 64 bits (0 for a directory or label) and its modification time to the nanosecond.
  std::string hostName;
  std::int64_t trueSize = 0;
  std::int64_t mtimeSeconds = 0;
  std::int32_t mtimeNanoseconds = 0;
  std::uint8_t mask = 0;
  std::vector<SearchCandidate> candidates;
  std::shared_ptr<const Listing> listing;  // the names the entry candidates point into
  std::size_t next = 0;
  std::string hostDirectory;  // the searched directory on the host (a name for the cache)
  // The searched directory, open while entries are left to look at: each entry is looked up by
  // its own name in it, so the length of its host path never matters. Closed when the search
  // ends (FindNext gives 18) or the record goes.
  UniqueFd directory;
  // The DOS names of the entries this search passed over because they could not be looked at
  // (for any reason but their being gone), in listing order, so the caller can name them.
  std::vector<std::string> unreadable;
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

// Whether a search of a subdirectory reports its "." and ".." entries (as DOS does) or leaves
// them out, unlooked at, for a caller that has no use for them (the walk).
enum class DotEntries { kShown, kLeftOut };

// Starts a search of the subdirectory `parent` found last (its last FindFirst or FindNext gave
// 0 and an entry with kDirectory, not "." or ".."), reached from the parent's open directory
// rather than by a path, so directories are searched at any depth and any host path length.
// Pattern (a name part only, "*.*"), attributes, order and codes as FindFirst, less the dots when
// `dots` leaves them out; 3 when `parent` holds no such entry or the directory has gone, 5 when
// it cannot be listed.
int FindFirstBelow(const SearchRec& parent, std::string_view pattern, std::uint8_t attributes, SearchRec& search,
                   DotEntries dots = DotEntries::kShown);

// The entry the search found last as the listing the search holds (search.listing) names it:
// its host name and DOS name, good for as long as that listing is held, so a caller that keeps
// it keeps a reference to the listing too. Null for the label, "." and "..".
const ListedName* FoundListedName(const SearchRec& search);

// A host time as a packed DOS date and time in local time, clamped to
// 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
std::int32_t PackDosTime(std::time_t time);

}  // namespace vexa::dos
