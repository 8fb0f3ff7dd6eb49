// Find first / find next over the host's directories: the candidates are fixed when the search
// starts, and each one is looked at (type, attributes, date, size) when it is reached.
#include "platform/dos_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "platform/dos_errors.h"
#include "platform/dos_host.h"
#include "platform/dos_labels.h"
#include "platform/dos_names.h"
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

// The searched directory opened for looking up its entries; empty when it cannot be opened
// (the entries are then looked up by their whole paths).
std::shared_ptr<const int> OpenSearchedDirectory(const std::string& hostDirectory) {
  const int fd = open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::shared_ptr<const int>(new int(fd), [](const int* held) {
    close(*held);
    delete held;
  });
}

// stat or lstat of a candidate: an entry by its name in the open directory when there is one.
bool StatCandidate(const SearchCandidate& candidate, const SearchRec& search, bool follow, struct stat& info) {
  const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  if (candidate.kind != SearchCandidate::Kind::Entry) {
    return fstatat(AT_FDCWD, candidate.hostPath.c_str(), &info, flags) == 0;
  }
  if (search.directory) return fstatat(*search.directory, candidate.hostName.c_str(), &info, flags) == 0;
  return fstatat(AT_FDCWD, JoinHostPath(search.hostDirectory, candidate.hostName).c_str(), &info, flags) == 0;
}

// The attributes, date and size of a host entry; false for what a search never shows.
bool DescribeEntry(const SearchCandidate& candidate, SearchRec& search) {
  struct stat info {};
  if (candidate.kind == SearchCandidate::Kind::Dot) {
    if (!StatCandidate(candidate, search, true, info) || !S_ISDIR(info.st_mode)) return false;
  } else if (!StatCandidate(candidate, search, false, info)) {
    return false;
  }
  if (S_ISLNK(info.st_mode) && (!StatCandidate(candidate, search, true, info) || !S_ISREG(info.st_mode))) {
    return false;  // broken, or a link to a directory: not followed
  }
  if (S_ISDIR(info.st_mode)) {
    search.attr = kDirectory;
    search.size = 0;
  } else if (S_ISREG(info.st_mode)) {
    search.attr = kArchive;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) search.attr |= kReadOnly;
    constexpr auto kLargest = std::numeric_limits<std::int32_t>::max();
    search.size = static_cast<std::int32_t>(std::min<std::int64_t>(info.st_size, kLargest));
  } else {
    return false;
  }
  if (candidate.hidden) search.attr |= kHidden;
  search.time = PackDosTime(info.st_mtime);
  return true;
}

// Fills the search's candidates for the directory: label or dots first, then matching names.
int CollectCandidates(Host& host, const Resolved& directory, const std::string& pattern, SearchRec& search) {
  int code = 0;
  const Listing* listing = host.ListDirectory(directory.hostDirectory, code);
  if (listing == nullptr) return code;
  if (directory.dosDirectory.empty()) {
    std::time_t labelTime = 0;
    if (const auto label = ReadDriveLabel(host, directory.drive, &labelTime)) {
      const std::string name = LabelSearchName(*label);
      if (MatchesPattern(name, pattern)) {
        search.candidates.push_back({SearchCandidate::Kind::Label, name, {}, {}, false, labelTime});
      }
    }
  } else {
    const std::string parent = directory.hostDirectory.substr(0, directory.hostDirectory.rfind('/'));
    if (MatchesPattern(".", pattern)) {
      search.candidates.push_back({SearchCandidate::Kind::Dot, ".", directory.hostDirectory, {}, false, 0});
    }
    if (MatchesPattern("..", pattern)) {
      search.candidates.push_back({SearchCandidate::Kind::Dot, "..", parent.empty() ? "/" : parent, {}, false, 0});
    }
  }
  const FcbName fcbPattern = ToFcbName(pattern);
  for (const ListedName& entry : listing->names) {
    if (!MatchesPattern(entry.dosName, fcbPattern)) continue;
    search.candidates.push_back(
        {SearchCandidate::Kind::Entry, entry.dosName, {}, entry.hostName, entry.hostName[0] == '.', 0});
  }
  search.hostDirectory = directory.hostDirectory;
  if (!search.candidates.empty()) search.directory = OpenSearchedDirectory(directory.hostDirectory);
  return 0;
}

}  // namespace

std::int32_t PackDosTime(std::time_t time) {
  std::tm local {};
  localtime_r(&time, &local);
  int year = local.tm_year + 1900;
  int month = local.tm_mon + 1;
  int day = local.tm_mday;
  int hour = local.tm_hour;
  int minute = local.tm_min;
  int second = local.tm_sec;
  if (year < 1980) {
    year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  } else if (year > 2107) {
    year = 2107, month = 12, day = 31, hour = 23, minute = 59, second = 58;
  }
  const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const auto clock = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return static_cast<std::int32_t>((date << 16) | clock);
}

int FindFirst(std::string_view pattern, std::uint8_t attributes, SearchRec& search) {
  search = SearchRec{};
  search.mask = attributes;
  Host& host = CurrentHost();
  std::string directoryPath;
  std::string name;
  SplitPattern(pattern, directoryPath, name);
  const Resolved directory = host.Resolve(directoryPath, Want::Directory);
  if (directory.code != 0) return directory.code;
  if (name.empty()) return kNoMoreFiles;
  if (const int code = CollectCandidates(host, directory, name, search); code != 0) return code;
  return FindNext(search);
}

int FindNext(SearchRec& search) {
  // Held work told to end (a walk) stops at its next entry: the listing ends here.
  if (platform::HeldWorkStopping()) search.next = search.candidates.size();
  while (search.next < search.candidates.size()) {
    const SearchCandidate& candidate = search.candidates[search.next++];
    if (candidate.kind == SearchCandidate::Kind::Label) {
      search.attr = kVolumeLabel;
      search.size = 0;
      search.time = PackDosTime(candidate.labelTime);
    } else if (!DescribeEntry(candidate, search)) {
      continue;
    }
    if (!Wanted(search.attr, search.mask)) continue;
    search.name = candidate.name;
    return 0;
  }
  search.candidates.clear();
  search.next = 0;
  search.directory.reset();
  return kNoMoreFiles;
}

}  // namespace vexa::dos
