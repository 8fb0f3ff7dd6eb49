// Files written all or nothing in one directory of the current host, named by DOS names: a
// group replaced together (new contents synced under temporary names, then renamed over the
// old files, with the old contents kept for a rollback), and files created whole or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::dos {

// One file of a group: its host path (existing or not) and the names this module made for it.
struct ReplacedFile {
  std::string target;    // the file to replace
  std::string temp;      // the new contents, until renamed over target
  std::string keep;      // a second name of the old contents, while they may be needed
  bool existed = false;  // target existed when its old contents were kept
  std::string backup;    // where MoveKeptFile puts the old contents (empty: nowhere)
};

// Files of one host directory, replaced in the order given (the last is renamed last).
struct ReplaceGroup {
  std::string directory;
  std::vector<ReplacedFile> files;
};

// Call order: AddReplacedFile for every file, KeepOriginals, WriteReplacement for every file,
// CommitGroup, then (optionally) MoveKeptFile for files whose old contents become backups, and
// always DiscardGroup last. Every step returns 0 or a DOS result code (dos_errors.h) and sets
// nothing pending itself.

// Adds the file that the DOS name names (existing or to be created, in the current directory
// unless the name has a path) as the group's next file, with the DOS name its old contents take
// as a backup (none when empty). Codes: 15, 152, 3 a directory missing or a name DOS cannot hold.
// A failed name is added all the same, so the group's indexes stay those of the caller.
int AddReplacedFile(ReplaceGroup& group, std::string_view name, std::string_view backupName = {});

// Gives every existing target a second name in the directory (a hard link; a synced copy where
// the file system has no links), so its old contents survive the rename over it.
int KeepOriginals(ReplaceGroup& group);

// Writes the file's new contents to a fresh temporary file of the directory (never through a
// link, never over an existing name): every byte written, short writes continued, the data
// synced and the file closed without error. The old file's permission bits are taken over.
int WriteReplacement(ReplaceGroup& group, std::size_t file, std::span<const std::uint8_t> contents);

// Renames every temporary file over its target in order, then syncs the directory. When a
// rename or the sync fails, the targets already replaced get their kept contents back (a
// target that did not exist is removed again) and the failure's code is returned.
int CommitGroup(ReplaceGroup& group);

// After a commit: gives the kept old contents of a file its backup name (replacing what was
// there) and syncs the directory. Nothing happens, with 0, when the file had no old contents.
int MoveKeptFile(ReplaceGroup& group, std::size_t file);

// Removes every temporary and kept name still held, and forgets the directory's cached names.
// Errors are ignored: the names are hidden scratch files, and the targets are already what they
// should be.
void DiscardGroup(ReplaceGroup& group);

// One file to create whole: a DOS name (in the current directory unless it has a path) and its
// bytes, which must outlive the call.
struct NewFile {
  std::string name;
  std::span<const std::uint8_t> bytes;
};

// Creates the files of one directory in order, each new (never over an existing name, never
// through a link), written whole and synced, then syncs the directory: all or none. A failure
// removes the files this call created before it (never a file that was there) and gives its
// code; 0 when every file is in place.
int CreateFilesWhole(std::span<const NewFile> files);

}  // namespace vexa::dos
