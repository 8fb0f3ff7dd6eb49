// Drives and directories of the current host: select and query the current drive, the current
// directory of a drive, change and make directory, free space, the date, the start-up directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_host.h"

namespace vexa::dos {

// Makes `drive` (0 for A) the current drive and gives the number of logical drives. An unmapped
// drive is selected all the same, so nothing silently goes on on another drive, and leaves
// code 15 pending; a drive outside A..Z changes nothing and leaves 15.
int SelectDisk(int drive);
// The current drive, 0 for A.
int CurrentDisk();
// The number of logical drives: the highest mapped letter (A = 1).
int LogicalDriveCount();

// The current directory of a drive (0 the current drive, 1 for A) as "B:\SRC\LIB", upper case.
// An unmapped drive gives "X:\" with code 15 pending; a drive not ready "X:\" with 152.
std::string CurrentDirectory(int drive = 0);

// Makes a directory the current directory of its drive. A path with a drive letter first makes
// that drive current (also when the directory then cannot be entered); "B:" alone only selects
// B. A failure leaves its code pending: 3 a directory missing (or an empty path), 15, 152.
// ".." at a drive's root stays at the root. True on success.
bool ChangeDirectory(std::string_view path);

// Whether the path names a directory, looked up without entering it: 0, or 3 (2) when it or a
// directory on the way is missing, 15, 152. Nothing is left pending.
int LookUpDirectory(std::string_view path);

// Whether a drive (0 for A) can be used now: 0, 15 unmapped, 152 not ready (no medium, root
// gone). A media drive whose medium changed starts at its root. Nothing is left pending.
int DriveStatus(int drive);

// Creates the last directory of the path (upper case when new). Codes: 3 the parent missing,
// 5 the name exists, 150 read-only file system, 101 disk full. True on success.
bool MakeDirectory(std::string_view path);

// Creates a host directory (outside the drive map: the settings directory) with every missing
// directory above it, each readable by its owner alone, as settings directories are made. True
// when the path is a directory then. Codes: 3 a part of the path is no directory, 5, 150, 101.
bool MakeHostDirectories(const std::string& hostPath);

// Forgets what is known of every disk's directories, as the DOS disk reset does, so the next
// listing reads the disk itself. A directory's mtime cannot be trusted to show a change: FAT
// keeps it in 2-second steps and some FUSE file systems keep none (a fixed 1970 time).
void ResetDisk();

// Free bytes of a drive (0 the current drive, 1 for A) for an unprivileged user, in 64 bits;
// -1 for a drive that is unmapped or not ready. Leaves no code pending.
std::int64_t DiskFree(int drive = 0);

// The local date (or the host's fixed date).
DosDate GetDate();

// The drive current when the program started (its letter, 'A' for the first drive) and that
// drive's current directory then, with drive letter and colon (C:\...). Program-wide: set once
// by RememberStartupDirectory at start-up; only tests set them otherwise.
extern char StartupDrive;
extern std::string StartupDirectory;

// Takes the current drive and its current directory as the start-up drive and directory.
void RememberStartupDirectory();
// Makes StartupDirectory current again (drive and directory); a failure stays pending.
void ReturnToStartupDirectory();

}  // namespace vexa::dos
