// Settling what crashed commits left in a directory: the intents of ended processes rolled
// forward or back, then their temporary, backup and kept files of the family removed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "platform/dos_errors.h"
#include "platform/dos_faults.h"
#include "platform/dos_host.h"
#include "platform/dos_intent.h"
#include "platform/dos_names.h"
#include "platform/dos_replace.h"
#include "platform/letter_case.h"

namespace vexa::dos {
namespace {

constexpr std::size_t kIntentLimit = 65536;

// A scratch entry of the directory: its name taken apart, when its name was made, and whether
// it is a regular file (nothing else is ever settled or removed).
struct ScratchEntry {
  std::string name;
  intent::ScratchName scratch;
  std::int64_t changed = 0;
  bool regular = false;
};

// What a recovery knows of the family: the directory and the host names of its files.
struct FamilyFiles {
  std::string directory;
  std::set<std::string> names;
  std::string token;
  bool changed = false;  // something was renamed or removed
};

std::string PathIn(const FamilyFiles& family, std::string_view name) {
  return JoinHostPath(family.directory, name);
}

// A name that does not resolve because it, or a directory on its way, cannot be there: no
// commit can have written it, so there is nothing of it to settle.
bool CannotBeThere(int code) { return code == kPathNotFound || code == kFileNotFound; }

// The host names of the family's files that lie in the directory; 0 or the code of a name.
int ResolveFamily(const FileFamily& family, FamilyFiles& files) {
  Host& host = CurrentHost();
  for (const std::string& name : family.names) {
    const Resolved resolved = host.Resolve(name, Want::NewEntry);
    if (CannotBeThere(resolved.code)) continue;
    if (resolved.code != 0) return resolved.code;
    const std::size_t slash = resolved.hostPath.rfind('/');
    if (resolved.hostDirectory == files.directory) files.names.insert(resolved.hostPath.substr(slash + 1));
  }
  files.token = intent::SafeToken(family.token);
  return 0;
}

struct DirCloser {
  void operator()(DIR* stream) const { closedir(stream); }
};

// The entries of the directory with names this module makes; 0 or the code. Read afresh, not
// from the cached listing: a directory's time may not change for every entry made (two seconds
// on FAT), and what a crashed writer left must never be missed.
int ListScratch(const std::string& directory, std::vector<ScratchEntry>& entries) {
  if (FaultInjected(FaultKind::List)) return errno == ENOENT ? kPathNotFound : CodeFromErrno(errno, Operation::Read);
  const std::unique_ptr<DIR, DirCloser> stream(opendir(directory.c_str()));
  if (!stream) return errno == ENOENT ? kPathNotFound : CodeFromErrno(errno, Operation::Read);
  for (;;) {
    errno = 0;
    const dirent* found = readdir(stream.get());
    if (found == nullptr) return errno == 0 ? 0 : CodeFromErrno(errno, Operation::Read);
    const std::optional<intent::ScratchName> scratch = intent::ParseScratchName(found->d_name);
    if (!scratch) continue;
    struct stat info {};
    if (fstatat(dirfd(stream.get()), found->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({found->d_name, *scratch, info.st_ctim.tv_sec, S_ISREG(info.st_mode)});
  }
}

// Whether the file holds exactly the contents; 0 or a code that stops the recovery.
int Matches(const std::string& path, const intent::Intent& found, const intent::Contents& wanted, bool& matches) {
  intent::Contents now;
  const int code = intent::ReadContents(path, now, found.sums);
  matches = code == 0 && now == wanted;
  return code == kFileNotFound || code == kAccessDenied ? 0 : code;
}

// A name the intent gives for a scratch file: one this module makes, of the intent's writer.
bool IsScratchOf(const std::string& name, const intent::ScratchName& writer) {
  const std::optional<intent::ScratchName> scratch = intent::ParseScratchName(name);
  return scratch && scratch->pid == writer.pid && scratch->start == writer.start && scratch->role != "intent";
}

// True when the intent may be settled here: every target a file of the family, every temporary
// and kept file a scratch file of its writer.
// A removal names no temporary file, but must have kept the old contents of a target that was there.
bool BelongsToFamily(const intent::Intent& found, const FamilyFiles& family, const intent::ScratchName& writer) {
  for (const intent::IntentFile& file : found.files) {
    if (!family.names.contains(file.target)) return false;
    if (file.Removes() ? !file.existed || file.keep.empty() : !IsScratchOf(file.temp, writer)) return false;
    if (!file.keep.empty() && !IsScratchOf(file.keep, writer)) return false;
  }
  return true;
}

// A target the intent removes, gone (a regular file only; one already gone is done).
int RemoveTarget(const std::string& target, FamilyFiles& family) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  family.changed = true;
  if (FaultInjected(FaultKind::Remove) || ::unlink(target.c_str()) != 0) return CodeFromErrno(errno, Operation::Other);
  return 0;
}

// Puts every temporary file in its target's place; 0, kFileExists when a target that must
// not be replaced is there (the intent is then rolled back), or the code.
int RollForward(const intent::Intent& found, FamilyFiles& family) {
  for (const intent::IntentFile& file : found.files) {
    if (file.Removes()) {
      if (const int code = RemoveTarget(PathIn(family, file.target), family); code != 0) return code;
      continue;
    }
    bool done = false;
    if (const int code = Matches(PathIn(family, file.target), found, file.contents, done); code != 0) return code;
    if (done) continue;
    const std::string temp = PathIn(family, file.temp);
    const std::string target = PathIn(family, file.target);
    family.changed = true;
    if (FaultInjected(FaultKind::Rename)) return CodeFromErrno(errno, Operation::Other);
    const int renamed = found.replaces ? ::rename(temp.c_str(), target.c_str()) : intent::RenameNoReplace(temp, target);
    if (renamed != 0) return errno == EEXIST && !found.replaces ? kFileExists : CodeFromErrno(errno, Operation::Other);
  }
  return intent::SyncDirectory(family.directory);
}

// Puts the old contents back (a target the commit created is removed, if it holds what the
// commit put there); 0 or the code.
int RollBackIntent(const intent::Intent& found, FamilyFiles& family) {
  for (std::size_t i = found.files.size(); i-- > 0;) {
    const intent::IntentFile& file = found.files[i];
    const std::string target = PathIn(family, file.target);
    struct stat info {};
    if (!file.keep.empty() && ::lstat(PathIn(family, file.keep).c_str(), &info) == 0) {
      family.changed = true;
      if (FaultInjected(FaultKind::Rename) || ::rename(PathIn(family, file.keep).c_str(), target.c_str()) != 0) {
        return CodeFromErrno(errno, Operation::Other);
      }
      continue;
    }
    if (file.Removes()) continue;  // its old contents are back in place, or were never gone
    bool ours = false;
    if (const int code = Matches(target, found, file.contents, ours); code != 0) return code;
    if (file.existed || !ours) continue;
    family.changed = true;
    if (FaultInjected(FaultKind::Remove) || ::unlink(target.c_str()) != 0) return CodeFromErrno(errno, Operation::Other);
  }
  return intent::SyncDirectory(family.directory);
}

// Whether every change of the intent is complete: each target already holds its new contents
// or its temporary file holds them. 0 or a code that stops the recovery.
int Complete(const intent::Intent& found, const FamilyFiles& family, bool& complete) {
  complete = true;
  for (const intent::IntentFile& file : found.files) {
    if (file.Removes()) continue;  // nothing is needed for a removal
    bool ready = false;
    if (const int code = Matches(PathIn(family, file.target), found, file.contents, ready); code != 0) return code;
    if (ready) continue;
    if (const int code = Matches(PathIn(family, file.temp), found, file.contents, ready); code != 0) return code;
    if (!ready) complete = false;
  }
  return 0;
}

void RemoveName(FamilyFiles& family, const std::string& name) {
  UnfailingOperation();
  ::unlink(PathIn(family, name).c_str());
  family.changed = true;
}

// Settles one intent of an ended writer; `left` when it is not this family's to settle (or
// not an intent at all). 0 or the code that stopped it (the intent stays).
int SettleIntent(const ScratchEntry& entry, FamilyFiles& family, bool& left) {
  std::string text;
  int code = intent::ReadSmallFile(PathIn(family, entry.name), kIntentLimit, text);
  if (code == kFileNotFound) return 0;
  const bool foreign = code == kAccessDenied;  // too long, or no longer a regular file: not ours
  if (code != 0 && !foreign) return code;
  const std::optional<intent::Intent> found = foreign ? std::nullopt : intent::DecodeIntent(text);
  if (!found) {
    // A writer that died while writing its intent had renamed nothing yet.
    if (!foreign && intent::LooksLikeTornIntent(text)) RemoveName(family, entry.name);
    else left = true;
    return 0;
  }
  if (!BelongsToFamily(*found, family, entry.scratch)) {
    left = true;
    return 0;
  }
  bool complete = false;
  code = Complete(*found, family, complete);
  if (code == 0 && complete) code = RollForward(*found, family);
  if (code == kFileExists || (code == 0 && !complete)) code = RollBackIntent(*found, family);
  if (code == 0) RemoveName(family, entry.name);
  return code;
}

bool IsChangeScratch(const std::string& role) { return role == "new" || role == "bak" || role == "keep"; }

// Whether a scratch entry may belong to the family, before its names are looked up: its rest is
// the family's token, or starts with it and a dot, in any case (the files are token + extension).
bool MayConcern(const FileFamily& family, const std::vector<ScratchEntry>& entries) {
  const std::string token = platform::UpperCase(intent::SafeToken(family.token));
  for (const ScratchEntry& entry : entries) {
    const std::string rest = platform::UpperCase(entry.scratch.rest);
    if (rest == token || rest.starts_with(token + ".")) return true;
  }
  return false;
}

// Settles one family over the directory's scratch entries: its intents, then its leftovers.
int RecoverFamily(const FileFamily& family, const std::string& directory, const std::vector<ScratchEntry>& entries) {
  FamilyFiles files;
  files.directory = directory;
  int code = ResolveFamily(family, files);
  std::set<pid_t> unsettled;
  for (const ScratchEntry& entry : entries) {
    if (code != 0) break;
    const intent::ScratchName& scratch = entry.scratch;
    if (scratch.role != "intent" || scratch.rest != files.token || !entry.regular) continue;
    if (intent::WriterAlive(scratch, entry.changed)) continue;
    bool left = false;
    code = SettleIntent(entry, files, left);
    if (left) unsettled.insert(scratch.pid);
  }
  for (const ScratchEntry& entry : entries) {
    if (code != 0) break;
    const intent::ScratchName& scratch = entry.scratch;
    if (!IsChangeScratch(scratch.role) || !entry.regular || !files.names.contains(scratch.rest)) continue;
    if (unsettled.contains(scratch.pid) || intent::WriterAlive(scratch, entry.changed)) continue;
    RemoveName(files, entry.name);
  }
  if (files.changed) CurrentHost().ForgetListing(files.directory);
  return code;
}

}  // namespace

int RecoverFamilies(std::string_view anyName, std::size_t count, const std::function<FileFamily(std::size_t)>& familyAt) {
  const Resolved place = CurrentHost().Resolve(anyName, Want::NewEntry);
  if (place.code != 0) return CannotBeThere(place.code) ? 0 : place.code;
  std::vector<ScratchEntry> entries;
  int code = ListScratch(place.hostDirectory, entries);
  for (std::size_t i = 0; code == 0 && !entries.empty() && i < count; ++i) {
    const FileFamily family = familyAt(i);
    if (MayConcern(family, entries)) code = RecoverFamily(family, place.hostDirectory, entries);
  }
  return code;
}

}  // namespace vexa::dos
