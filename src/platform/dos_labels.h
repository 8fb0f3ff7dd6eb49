// Volume labels: read from a drive root's label file or from the mounted file system's own
// label, written to the label file only; and the FCB-style label services of the current drive.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_host.h"

namespace vexa::dos {

constexpr std::size_t kLabelLength = 11;

// The label of a drive, 11 characters, or none (also for a drive unmapped or not ready):
// 1. the first line of ".vexa-label" in the root (not through a symbolic link; the line ends at
//    LF or CR LF), bytes as stored but for the control bytes 00h-1Fh and 7Fh, which become "_":
//    a label never carries a terminal or printer sequence from a disk into reports;
// 2. when the root is a mount point (host.Options().mountInfoPath): the file system's label
//    (FS_IOC_GETFSLABEL, asked only when the mount table's device is the root's own), else
//    ID_FS_LABEL_ENC / ID_FS_LABEL of the udev database file b<major>:<minor>, else the
//    /dev/disk/by-label link that leads to the mount's device ("\xHH" escapes decoded);
//    bytes that are not printable ASCII become "_".
// Cut or padded with blanks to 11. `time` (optional) gets the label's modification time.
std::optional<std::string> ReadDriveLabel(Host& host, int drive, std::time_t* time = nullptr);

// What tells one disk from another beyond its 11-character label.
struct VolumeIdentity {
  // The file system's UUID: ID_FS_UUID of the udev database file b<major>:<minor> of the mount's
  // device, else the name of the /dev/disk/by-uuid link that leads to it. Empty when the root is
  // no mount point (a plain directory has none) or nothing is known.
  std::string uuid;
  std::string mountPath;  // the drive's root on the host now
  // The file system's own label as it gives it (FS_IOC_GETFSLABEL, udev, by-label, as for
  // ReadDriveLabel), bytes as they are, never cut; empty when none or no mount point.
  std::string label;
};

// The identity of a drive's disk now; all empty for a drive unmapped or not ready.
VolumeIdentity ReadDriveIdentity(Host& host, int drive);

// Writes `label` (cut or padded to 11) and a line feed as the root's ".vexa-label": a new file
// beside it, then renamed over it, so a symbolic link of that name is replaced, never
// followed; its mode 0644 where the file system keeps modes (FAT keeps none, and that is no
// failure). False when the root cannot be written or the drive is unmapped or not ready.
bool WriteDriveLabel(Host& host, int drive, std::string_view label);

// "\x20" and the like in udev and by-label names as the bytes they stand for.
std::string DecodeHexEscapes(std::string_view text);

// --- The FCB label services on the current drive (false stands for DOS's AL = FFh) ----------

// Find first with attribute 08h: the current drive's label.
bool FindVolumeLabel(std::string& label);
// Create with attribute 08h: gives the current drive a label; fails when it has one.
bool CreateVolumeLabel(std::string_view label);
// Rename with attribute 08h: replaces the current drive's label; fails when it has none.
bool RenameVolumeLabel(std::string_view newLabel);

}  // namespace vexa::dos
