// Files of one directory of the current host changed together or not at all, seen from any
// instant a crash can strike: a group's new contents are synced under temporary names, an intent
// file naming every rename is synced, the renames are made and the directory synced, and the
// intent removed. What a crashed commit leaves is settled by RecoverFamilies.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace vexa::dos {

// One file of a group: its host path (existing or not) and the names this module made for it.
struct ReplacedFile {
  std::string target;      // the file to replace or create
  std::string temp;        // the contents target takes at the commit, until renamed over it
  std::string keep;        // a second name of the old contents, while they may be needed
  bool existed = false;    // target existed when its old contents were kept
  unsigned mode = 0;       // then its permission bits, which its new contents take
  bool removes = false;    // the commit removes target (its old contents kept until it is done)
  bool renamed = false;    // the commit has put temp in target's place, or removed it
  std::uint64_t size = 0;  // the length and sum of temp's contents, as the intent names them
  std::uint64_t sum = 0;
};

// Files of one host directory, renamed in the order given (the last is renamed last).
struct ReplaceGroup {
  std::string directory;
  std::vector<ReplacedFile> files;
  std::string family{};   // the token naming the intent: ".vexa-intent-<pid>-<n>-<family>"
  bool replaces = true;   // false: a target that exists is never replaced (the commit fails)
  std::string intent{};   // the intent file while the commit runs
  // New files written and their writeback begun, not yet synced: the commit syncs them all
  // before it writes the intent, so their writes overlap and one journal commit can cover many.
  std::vector<UniqueFd> unsynced{};
};

// Call order: AddReplacedFile for every file; KeepOriginals (or KeepOriginal per file); then
// for every file that changes WriteReplacement, TakeContentsOf or RemoveAtCommit (ForgetChange
// takes a change back); CommitGroup; and always DiscardGroup last. Files without a change stay as they are.
// Every step returns 0 or a DOS result code (dos_errors.h) and sets nothing pending itself.

// Adds the file that the DOS name names (existing or to be created, in the current directory
// unless the name has a path) as the group's next file. Codes: 15, 152, 3 a directory missing or
// a name DOS cannot hold. A failed name is added all the same, so indexes stay the caller's.
int AddReplacedFile(ReplaceGroup& group, std::string_view name);

// Gives the existing target a second name in the directory (a hard link; a synced copy where
// the file system has no links), so its old contents survive the rename over it. A target that
// is no regular file (a directory, a fifo, a device, a dangling link) gives 5, never opened.
int KeepOriginal(ReplaceGroup& group, std::size_t file);
int KeepOriginals(ReplaceGroup& group);

// Writes the file's new contents to a fresh temporary file of the directory (never through a
// link, never over an existing name): every byte written, short writes continued. The file is
// synced and closed by CommitGroup before its intent is written (a failure of either fails the
// commit, nothing renamed). The old file's permission bits are taken over.
int WriteReplacement(ReplaceGroup& group, std::size_t file, std::span<const std::uint8_t> contents);

// The file takes, at the commit, what file `from` holds now (a backup): a second name of it
// (a hard link, else a copy), synced. `from` must be a regular file.
int TakeContentsOf(ReplaceGroup& group, std::size_t file, std::size_t from);

// The file is removed at the commit, in its turn among the renames, and put back if the commit
// fails. Only a target whose old contents were kept (KeepOriginal found it) is removed; for
// one that was not there this does nothing. Any change given before is taken back.
void RemoveAtCommit(ReplaceGroup& group, std::size_t file);

// The file stays as it is at the commit: its temporary contents are removed, a removal dropped.
void ForgetChange(ReplaceGroup& group, std::size_t file);

// Syncs and closes the files WriteReplacement wrote, writes and syncs the intent, syncs the directory, renames every temporary file over its
// target in order (for a group that never replaces, only where no target exists) and removes
// the targets to be removed, syncs the directory and removes the intent. When a step fails, the targets already replaced get their
// kept contents back (a target that did not exist is removed again), the intent is removed and
// the failure's code is returned: the files are as before.
int CommitGroup(ReplaceGroup& group);

// Removes every temporary and kept name still held, and forgets the directory's cached names.
// Errors are ignored: the names are hidden scratch files, and the targets are already what they
// should be (a name left behind is removed by a later recovery once this process has ended).
void DiscardGroup(ReplaceGroup& group);

// The files that commit together (DOS names in one directory) and the token of their intents.
struct FileFamily {
  std::string token;
  std::vector<std::string> names;
};

// Settles what commits of the families (their files all in one directory) left behind in
// processes that have ended (no process has the pid, or the one that has it started after the
// names were made): an intent whose every change is complete (each temporary file there with the
// contents named, or already in place; a removal is always complete) is rolled forward, any other rolled back (old contents
// put back, created targets removed), the directory synced and the intent removed; a torn
// intent, whose writer died before any rename, is removed. Then the temporary, backup and kept
// files of such processes that belong to a family's files are removed. Nothing else is ever
// touched: not the files of a live process, not another family's, not a name this module would
// not make. A name that cannot be there (2, 3: a name DOS cannot hold, a directory missing) has
// nothing to settle. 0, or the code that stopped it (the intent then stays for a later attempt,
// and the files may be in the middle of a change).
// The families share the directory of `anyName` (a DOS name there); family i, for i below
// `count`, is made by familyAt(i) only when the directory holds a scratch name of this module,
// so a directory with nothing to settle costs one look at its listing.
int RecoverFamilies(std::string_view anyName, std::size_t count, const std::function<FileFamily(std::size_t)>& familyAt);

}  // namespace vexa::dos
