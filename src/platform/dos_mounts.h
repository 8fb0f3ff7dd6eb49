// The host's mount table as /proc/self/mountinfo gives it: which file system is mounted where,
// the removable medium now in the "@media" drive, and the mount a drive's root belongs to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::dos {

struct MountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string mountPoint;  // unescaped ("\040" is a blank)
  std::string fsType;
  std::string source;      // e.g. /dev/sdb1, unescaped
};

// The bytes of a small host file (at most `limit`), opened with O_CLOEXEC; none when it
// cannot be read.
std::optional<std::string> ReadSmallHostFile(const std::string& path, std::size_t limit = 1 << 20);

// The mount table in file order (oldest mount first); empty when the file cannot be read.
// Malformed lines are skipped.
std::vector<MountEntry> ReadMountInfo(const std::string& path);

// Undoes the octal escapes ("\040", "\011", "\012", "\134") of a mountinfo field.
std::string UnescapeMountField(std::string_view field);

// The mount point of the newest mount strictly below one of `mediaDirs`; empty when none.
std::string NewestMediaMount(const std::vector<MountEntry>& mounts, const std::vector<std::string>& mediaDirs);

// The newest mount whose mount point is exactly `directory` (compared after realpath).
std::optional<MountEntry> MountAt(const std::vector<MountEntry>& mounts, const std::string& directory);

}  // namespace vexa::dos
