// Replacing a group of files in one host directory all or nothing: new contents under temporary
// names, synced, renamed over the old files in order, with the old contents kept for a rollback.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vexa::catalog {

// One file of a group: its host path (existing or not) and the names this module made for it.
struct ReplacedFile {
  std::string target;    // the file to replace
  std::string temp;      // the new contents, until renamed over target
  std::string keep;      // a second name of the old contents, while they may be needed
  bool existed = false;  // target existed when its old contents were kept
};

// Files of one host directory, replaced in the order given (the last is renamed last).
struct ReplaceGroup {
  std::string directory;
  std::vector<ReplacedFile> files;
};

// Call order: KeepOriginals, WriteReplacement for every file, CommitGroup, then (optionally)
// MoveKeptFile for files whose old contents become backups, and always DiscardGroup last.
// Every step returns 0 or a DOS result code (dos_errors.h) and sets nothing pending itself.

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

// After a commit: gives the kept old contents of a file the name `to` (replacing what was
// there) and syncs the directory. Nothing happens, with 0, when the file had no old contents.
int MoveKeptFile(ReplaceGroup& group, std::size_t file, const std::string& to);

// Removes every temporary and kept name still held. Errors are ignored: the names are hidden
// scratch files, and the targets are already what they should be.
void DiscardGroup(ReplaceGroup& group);

}  // namespace vexa::catalog
