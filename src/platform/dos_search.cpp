// Find first / find next over the host's directories: the candidates are fixed when the search
// starts, and each one is looked at (type, attributes, date, size) when it is reached.
#include "platform/dos_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/dos_errors.h"
#include "platform/dos_host.h"
#include "platform/dos_labels.h"
#include "platform/dos_names.h"
#include "platform/local_time.h"
#include "platform/termination.h"

namespace vexa::dos {

namespace {

constexpr std::uint8_t kSpecialBits = kHidden | kSystem | kVolumeLabel | kDirectory;

// The path part of a search pattern and its name part.
void SplitPattern(std::string_view pattern, std::string& directory, std::string& name) {
  std::size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string_view::npos) cut = (pattern.size() >= 2 && pattern[1] == ':') ? 1 : std::string_view::npos;
  if (cut == std::string_view::npos) {
    directory.clear();
    name = std::string(pattern);
    return;
  }
  directory = std::string(pattern.substr(0, cut + 1));
  name = std::string(pattern.substr(cut + 1));
}

// The label as the search reports it: 8 + 3 characters, trailing blanks dropped, with a dot.
std::string LabelSearchName(const std::string& label) {
  std::string base = label.substr(0, 8);
  std::string extension = label.size() > 8 ? label.substr(8, 3) : std::string();
  while (!base.empty() && base.back() == ' ') base.pop_back();
  while (!extension.empty() && extension.back() == ' ') extension.pop_back();
  return extension.empty() ? base : base + "." + extension;
}

bool Wanted(std::uint8_t attr, std::uint8_t mask) {
  if (mask == kVolumeLabel) return (attr & kVolumeLabel) != 0;
  return (attr & kSpecialBits & ~mask) == 0;
}

// What looking at a candidate gave: an entry to hand out, one a search never shows (a link to
// a directory, a broken link, a socket, fifo or device, an entry gone since the listing), or
// one that is there but could not be looked at.
enum class Look { kShown, kLeftOut, kUnreadable };

// stat or lstat of a candidate by its name in the searched directory; "." is that directory
// itself and ".." its parent.
bool StatCandidate(const SearchCandidate& candidate, const SearchRec& search, bool follow, struct stat& info) {
  const int at = search.directory.Get();
  if (candidate.kind == SearchCandidate::Kind::Dot) {
    return candidate.name == "." ? fstat(at, &info) == 0 : fstatat(at, "..", &info, 0) == 0;
  }
  return fstatat(at, candidate.entry->hostName.data(), &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

// The DOS name a candidate is reported by.
std::string_view DosNameOf(const SearchCandidate& candidate) {
  return candidate.kind == SearchCandidate::Kind::Entry ? candidate.entry->dosName.view()
                                                        : candidate.name.view();
}

// Fills the attributes, date and size of a regular file or a directory; false for other kinds.
bool DescribeKind(const struct stat& info, SearchRec& search) {
  if (S_ISDIR(info.st_mode)) {
    search.attr = kDirectory;
    search.trueSize = 0;
  } else if (S_ISREG(info.st_mode)) {
    search.attr = kArchive;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) search.attr |= kReadOnly;
    search.trueSize = info.st_size;
  } else {
    return false;
  }
  constexpr auto kLargest = std::numeric_limits<std::int32_t>::max();
  search.size = static_cast<std::int32_t>(std::min<std::int64_t>(search.trueSize, kLargest));
  search.time = PackDosTime(info.st_mtime);
  search.mtimeSeconds = info.st_mtim.tv_sec;
  search.mtimeNanoseconds = static_cast<std::int32_t>(info.st_mtim.tv_nsec);
  return true;
}

// Looks at a host entry: its attributes, date and size into `search` when it is shown.
Look DescribeEntry(const SearchCandidate& candidate, SearchRec& search) {
  struct stat info;  // filled by the stat that succeeds before any field is read
  if (candidate.kind == SearchCandidate::Kind::Dot) {
    if (!StatCandidate(candidate, search, true, info) || !S_ISDIR(info.st_mode)) return Look::kLeftOut;
  } else if (!StatCandidate(candidate, search, false, info)) {
    return errno == ENOENT ? Look::kLeftOut : Look::kUnreadable;
  }
  if (S_ISLNK(info.st_mode) && (!StatCandidate(candidate, search, true, info) || !S_ISREG(info.st_mode))) {
    return Look::kLeftOut;  // broken, or a link to a directory: not followed
  }
  if (!DescribeKind(info, search)) return Look::kLeftOut;
  if (candidate.hidden) search.attr |= kHidden;
  return Look::kShown;
}

// Fills the search's candidates for the directory open as `directory` (the drive's root when
// `isRoot`): the label or the dots (unless `dots` leaves them out) first, then the names matching
// `pattern`. The search keeps the directory open while it has candidates.
int CollectCandidates(Host& host, int drive, bool isRoot, const std::string& hostDirectory, UniqueFd directory,
                      const std::string& pattern, SearchRec& search, DotEntries dots = DotEntries::kShown) {
  int code = 0;
  std::shared_ptr<const Listing> listing = host.ListDirectoryAt(directory.Get(), hostDirectory, code);
  if (listing == nullptr) return code;
  if (isRoot) {
    std::time_t labelTime = 0;
    if (const auto label = ReadDriveLabel(host, drive, &labelTime)) {
      const std::string name = LabelSearchName(*label);
      if (MatchesPattern(name, pattern)) {
        search.candidates.push_back({SearchCandidate::Kind::Label, ShortName(name), nullptr, false, labelTime});
      }
    }
  } else if (dots == DotEntries::kShown) {
    for (const char* dot : {".", ".."}) {
      if (MatchesPattern(dot, pattern)) search.candidates.push_back({SearchCandidate::Kind::Dot, ShortName(dot), nullptr, false, 0});
    }
  }
  const FcbName fcbPattern = ToFcbName(pattern);
  const bool everyName = MatchesEveryName(fcbPattern);  // "*.*": no name to compare
  search.candidates.reserve(search.candidates.size() + listing->names.size());
  for (const ListedName& entry : listing->names) {
    if (!everyName && !MatchesPattern(entry.dosName, fcbPattern)) continue;
    const bool hidden = entry.hostName[0] == '.';
    search.candidates.push_back({SearchCandidate::Kind::Entry, {}, &entry, hidden, 0});
  }
  search.hostDirectory = hostDirectory;
  if (!search.candidates.empty()) {
    search.directory = std::move(directory);
    search.listing = std::move(listing);
  }
  return 0;
}

// The entry the search handed out last, when it is a subdirectory that can be searched below.
const SearchCandidate* FoundSubdirectory(const SearchRec& search) {
  if (!search.directory || search.next == 0 || search.next > search.candidates.size()) return nullptr;
  const SearchCandidate& found = search.candidates[search.next - 1];
  if (found.kind != SearchCandidate::Kind::Entry || (search.attr & kDirectory) == 0) return nullptr;
  return &found;
}

}  // namespace

namespace {

// The packed clock of a second of the day (0..86,399).
std::uint32_t PackedClock(std::int64_t secondOfDay) {
  const auto second = static_cast<std::uint32_t>(secondOfDay);
  const std::uint32_t hour = second / 3600;
  const std::uint32_t minuteOfDay = second / 60;
  return (hour << 11) | ((minuteOfDay - hour * 60) << 5) | ((second - minuteOfDay * 60) / 2);
}

}  // namespace

std::int32_t PackDosTime(std::time_t time) {
  // The local day packed last, and the UTC times that fall on it: a walk's files share few days.
  thread_local platform::LocalDaySpan lastSpan;
  thread_local std::uint32_t lastDate = 0;
  const std::int64_t seconds = time;
  if (lastSpan.zone == platform::ZoneGeneration() && seconds >= lastSpan.from && seconds < lastSpan.to) {
    return static_cast<std::int32_t>((lastDate << 16) | PackedClock(seconds - lastSpan.midnight));
  }
  platform::LocalDaySpan span;
  const platform::LocalClock local = platform::LocalTimeOf(time, span);
  int year = local.year;
  int month = local.month;
  int day = local.day;
  int hour = local.hour;
  int minute = local.minute;
  int second = local.second;
  const bool inRange = year >= 1980 && year <= 2107;
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const auto clock = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  if (inRange && span.from < span.to) {
    lastSpan = span;
    lastDate = date;
  }
  return static_cast<std::int32_t>((date << 16) | clock);
}

int FindFirst(std::string_view pattern, std::uint8_t attributes, SearchRec& search) {
  search = SearchRec{};
  search.mask = attributes;
  Host& host = CurrentHost();
  std::string directoryPath;
  std::string name;
  SplitPattern(pattern, directoryPath, name);
  Resolved directory = host.Resolve(directoryPath, Want::Directory);
  if (directory.code != 0) return directory.code;
  if (name.empty()) return kNoMoreFiles;
  // The search keeps its directory open while it goes on: one of its own when a hold has it.
  UniqueFd open = directory.directory ? std::move(directory.directory)
                                      : UniqueFd(fcntl(directory.heldDirectory, F_DUPFD_CLOEXEC, 0));
  const int code = CollectCandidates(host, directory.drive, directory.dosDirectory.empty(), directory.hostDirectory,
                                     std::move(open), name, search);
  if (code != 0) return code;
  return FindNext(search);
}

int FindFirstBelow(const SearchRec& parent, std::string_view pattern, std::uint8_t attributes, SearchRec& search,
                   DotEntries dots) {
  const SearchCandidate* found = FoundSubdirectory(parent);
  if (found == nullptr) return kPathNotFound;
  const std::string hostDirectory = JoinHostPath(parent.hostDirectory, found->entry->hostName);
  UniqueFd directory = OpenDirectoryHandle(parent.directory.Get(), found->entry->hostName.data(), false);
  const int error = errno;
  search = SearchRec{};
  search.mask = attributes;
  if (!directory) return error == ENOENT || error == ENOTDIR ? kPathNotFound : CodeFromErrno(error, Operation::Read);
  if (pattern.empty()) return kNoMoreFiles;
  Host& host = CurrentHost();
  const int code = CollectCandidates(host, host.CurrentDrive(), false, hostDirectory, std::move(directory),
                                     std::string(pattern), search, dots);
  if (code != 0) return code;
  return FindNext(search);
}

const ListedName* FoundListedName(const SearchRec& search) {
  if (search.next == 0 || search.next > search.candidates.size()) return nullptr;
  const SearchCandidate& found = search.candidates[search.next - 1];
  return found.kind == SearchCandidate::Kind::Entry ? found.entry : nullptr;
}

int FindNext(SearchRec& search) {
  // Held work told to end (a walk) stops at its next entry: the listing ends here.
  if (platform::HeldWorkStopping()) search.next = search.candidates.size();
  while (search.next < search.candidates.size()) {
    const SearchCandidate& candidate = search.candidates[search.next++];
    if (candidate.kind == SearchCandidate::Kind::Label) {
      search.attr = kVolumeLabel;
      search.size = 0;
      search.trueSize = 0;
      search.time = PackDosTime(candidate.labelTime);
      search.mtimeSeconds = candidate.labelTime;
      search.mtimeNanoseconds = 0;
    } else if (const Look look = DescribeEntry(candidate, search); look != Look::kShown) {
      if (look == Look::kUnreadable) search.unreadable.emplace_back(DosNameOf(candidate));
      continue;
    }
    if (!Wanted(search.attr, search.mask)) continue;
    search.name = DosNameOf(candidate);
    if (candidate.kind == SearchCandidate::Kind::Entry) {
      search.hostName = candidate.entry->hostName;
    } else {
      search.hostName.clear();
    }
    return 0;
  }
  search.candidates.clear();
  search.listing.reset();
  search.next = 0;
  search.directory.Reset();
  return kNoMoreFiles;
}

}  // namespace vexa::dos
