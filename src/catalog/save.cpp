// The Save command: preparing the catalogue directory and files, the backup question, and one
// commit (dos::ReplaceGroup) that replaces the data, sort-state and index files and the backups.
#include "catalog/save.h"

#include <optional>
#include <string>
#include <string_view>

#include "catalog/companion.h"
#include "catalog/file_guard.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/recovery_copy.h"
#include "catalog/store.h"
#include "console/errors.h"
#include "console/frames.h"
#include "console/text.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_replace.h"
#include "platform/keys.h"
#include "settings/settings.h"

namespace vexa::catalog {
namespace {

std::string FileName(std::string_view extension) { return settings::config.CatalogName + std::string(extension); }

bool KeepsSortState() { return settings::config.AutoLoad == 'B' || settings::config.AutoLoad == 'S'; }

// The line under "Drive Not Ready" that says why nothing could be written.
constexpr std::string_view kWriteProtectedLine = " - the disk is read-only (write-protected)";

// IoFailed for the save's steps. The text of a write-protected disk (a read-only file system)
// is the drive's, so the box says on a line of its own that the disk cannot be written.
bool SaveStepFailed() {
  if (dos::PendingIoResult() != dos::kWriteProtected) return console::IoFailed();
  dos::TakeIoResult();
  console::OpenErrorBox();
  console::ShowIoError(dos::kWriteProtected);
  crt::WriteText(kWriteProtectedLine);
  crt::EndLine();
  console::PressAnyKey();
  return true;
}

// What PrepareCatalogFiles did, with the files it created (removed again if the save fails).
struct Preparation {
  bool newFiles = false;
  bool ready = false;
  bool createdData = false;
  bool createdIndex = false;
};

// Makes sure one catalogue file exists. A missing file is created empty; one that exists but
// cannot be opened, or is no regular file (never opened then), is left alone and its error
// shown. False when the error box was shown.
bool EnsureFile(std::string_view extension, std::size_t recordSize, std::string_view caption, std::string_view line,
                bool& created) {
  dos::RecordFile file;
  dos::Assign(file, FileName(extension));
  if (dos::Reset(file, static_cast<int>(recordSize))) {
    const bool writeProtected = file.writeProtected;
    dos::Close(file);
    if (writeProtected) dos::SetIoResult(dos::kWriteProtected);  // it opened, but nothing can be saved there
    return !SaveStepFailed();
  }
  const int code = dos::TakeIoResult();
  // A directory, fifo or device is refused unopened (5); a dangling link reads as missing (2).
  if ((code == dos::kAccessDenied || code == dos::kFileNotFound) && RefuseIrregularFile(extension)) return false;
  console::OpenMessageBox(caption);
  crt::WriteText(line);
  crt::EndLine();
  if (code == dos::kFileNotFound) {
    created = dos::Rewrite(file, static_cast<int>(recordSize));
  } else {
    dos::SetIoResult(code);  // emptying a file that is there would destroy the catalogue in it
  }
  const bool failed = SaveStepFailed();
  dos::Close(file);
  dos::TakeIoResult();
  return !failed;
}

Preparation Prepare() {
  Preparation p;
  const std::string& path = settings::config.CatalogPath;
  if (dos::ChangeDirectory(path)) {
    if (const int code = RecoverCatalogFiles({}); code != 0) {
      dos::SetIoResult(code);
      SaveStepFailed();
      return p;
    }
  } else {
    dos::TakeIoResult();
    console::OpenMessageBox("File Creation");
    crt::WriteText(" - Creating Catalog Directory...");
    crt::EndLine();
    crt::ClearToEndOfLine();
    dos::MakeDirectory(path);
    if (SaveStepFailed()) return p;
    dos::ChangeDirectory(path);
    if (SaveStepFailed()) return p;
    p.newFiles = true;
  }
  if (!EnsureFile(kDataExtension, kDataRecordSize, "File Creation", " - Creating New Data Files...", p.createdData)) {
    return p;
  }
  if (!EnsureFile(kIndexExtension, kIndexRecordSize, "Index Creation", " - Creating New Index Files...",
                  p.createdIndex)) {
    return p;
  }
  p.newFiles = p.newFiles || p.createdData || p.createdIndex;
  p.ready = true;
  return p;
}

// Removes the empty files a failed save created, so that it leaves the directory as it found it.
void RemoveCreatedFiles(const Preparation& p) {
  for (const auto& [created, extension] :
       {std::pair{p.createdData, kDataExtension}, std::pair{p.createdIndex, kIndexExtension}}) {
    if (!created) continue;
    dos::RecordFile file;
    dos::Assign(file, FileName(extension));
    dos::Erase(file);
    dos::TakeIoResult();
  }
}

enum class BackupAnswer { kYes, kNo, kEscape };

// " - Make Backups? Y/N ": one key, echoed. A key without a character is read whole (its scan
// code too), so that code cannot act as the next menu choice.
BackupAnswer AskForBackups() {
  crt::WriteText(" - Make Backups? Y/N ");
  crt::ClearToEndOfLine();
  const std::uint8_t key = crt::ReadKey();
  if (key == 0) crt::ReadKey();
  crt::WriteChar(key);
  crt::EndLine();
  if (key == 'Y' || key == 'y') return BackupAnswer::kYes;
  if (key == keys::kEscape) return BackupAnswer::kEscape;
  return BackupAnswer::kNo;
}

// The files of one save's commit, in the order they are renamed: the backups first (as the
// old files were moved), then the data, the sort state, the companion and the index last.
struct SaveTargets {
  dos::ReplaceGroup group;
  std::optional<std::size_t> indexBackup;
  std::optional<std::size_t> dataBackup;
  std::optional<std::size_t> companionBackup;
  std::size_t dataFile = 0;
  std::optional<std::size_t> sortFile;
  std::size_t companionFile = 0;
  std::size_t indexFile = 0;
};

int ResolveTargets(SaveTargets& targets, bool backups) {
  targets.group.family = console::UpperCase(settings::config.CatalogName);
  int code = 0;
  auto add = [&](std::string_view extension) {
    const std::size_t index = targets.group.files.size();
    if (const int added = dos::AddReplacedFile(targets.group, FileName(extension)); code == 0) code = added;
    return index;
  };
  if (backups) {
    targets.indexBackup = add(kIndexBackupExtension);
    targets.dataBackup = add(kDataBackupExtension);
    targets.companionBackup = add(kCompanionBackupExtension);
  }
  targets.dataFile = add(kDataExtension);
  if (KeepsSortState()) targets.sortFile = add(kSortExtension);
  targets.companionFile = add(kCompanionExtension);
  targets.indexFile = add(kIndexExtension);
  return code;
}

// The old contents of the files the save writes, kept until the commit is done.
int KeepOldFiles(SaveTargets& targets) {
  int code = dos::KeepOriginal(targets.group, targets.dataFile);
  if (code == 0 && targets.sortFile) code = dos::KeepOriginal(targets.group, *targets.sortFile);
  if (code == 0) code = dos::KeepOriginal(targets.group, targets.companionFile);
  if (code == 0) code = dos::KeepOriginal(targets.group, targets.indexFile);
  return code;
}

// A result that has been shown already.
constexpr int kShown = -1;

// After the old files could not be kept: true, with its box shown, when one of them is no
// regular file (a sort-state file that is a directory or a fifo, say).
bool RefuseIrregularTarget() {
  for (std::string_view extension : {kDataExtension, kSortExtension, kCompanionExtension, kIndexExtension}) {
    if ((extension != kSortExtension || KeepsSortState()) && RefuseIrregularFile(extension)) return true;
  }
  return false;
}

// The new contents, each under its temporary name; 0 or the code of the first failure. The
// companion is made from the very bytes of the new data and index files; a catalogue without
// extras has none, and one left by an earlier save goes in the same commit.
int WriteNewFiles(SaveTargets& targets) {
  static Bytes data;  // kept from save to save: the largest file is encoded into memory in place
  Bytes index;
  EncodeCatalogFiles(data, index);
  static Bytes companion;  // kept from save to save, as the data's buffer is
  EncodeCompanionInto(index, data, SlotExtras(), companion);
  int code = dos::WriteReplacement(targets.group, targets.dataFile, data);
  if (code == 0 && targets.sortFile) {
    code = dos::WriteReplacement(targets.group, *targets.sortFile, EncodeSortState(SortKind, SortIndex, SlotCount));
  }
  if (code == 0 && companion.empty()) dos::RemoveAtCommit(targets.group, targets.companionFile);
  if (code == 0 && !companion.empty()) code = dos::WriteReplacement(targets.group, targets.companionFile, companion);
  if (code == 0) code = dos::WriteReplacement(targets.group, targets.indexFile, index);
  return code;
}

// The previous companion becomes its backup; when the previous save had none, an older backup
// of one goes, so the three backups are always of one save. 0 or the code.
int BackUpCompanion(SaveTargets& targets) {
  const std::size_t backup = *targets.companionBackup;
  if (targets.group.files[targets.companionFile].existed) {
    return dos::TakeContentsOf(targets.group, backup, targets.companionFile);
  }
  dos::RemoveAtCommit(targets.group, backup);
  return 0;
}

// The previous index, data and companion files become the backups in the commit (the old
// backups kept until it is done). A failure is shown, and the save goes on without backups: the
// backups on disk stay as they were, all of them.
void MakeBackups(SaveTargets& targets) {
  const std::size_t indexBackup = *targets.indexBackup;
  const std::size_t dataBackup = *targets.dataBackup;
  const std::size_t companionBackup = *targets.companionBackup;
  dos::ReplaceGroup& group = targets.group;
  int code = dos::KeepOriginal(group, indexBackup);
  if (code == 0) code = dos::KeepOriginal(group, dataBackup);
  if (code == 0) code = dos::KeepOriginal(group, companionBackup);
  if (code == 0) code = dos::TakeContentsOf(group, indexBackup, targets.indexFile);
  if (code == 0) code = dos::TakeContentsOf(group, dataBackup, targets.dataFile);
  if (code == 0) code = BackUpCompanion(targets);
  if (code == 0) {
    crt::WriteText(" - Backups created OK");
    crt::ClearToEndOfLine();
    return;
  }
  for (const std::size_t backup : {indexBackup, dataBackup, companionBackup}) dos::ForgetChange(group, backup);
  dos::SetIoResult(code);
  SaveStepFailed();
}

// The host paths the save put the data and index files at.
struct SavedPaths {
  std::string data;
  std::string index;
};

// Writes the new files and commits them with the backups; false when the save failed (the
// error shown), the files then as they were.
bool ReplaceCatalogFiles(bool backups, SavedPaths& saved) {
  SaveTargets targets;
  int code = ResolveTargets(targets, backups);
  if (code == 0) code = KeepOldFiles(targets);
  if (code == dos::kAccessDenied && RefuseIrregularTarget()) code = kShown;
  if (code == 0 && backups) MakeBackups(targets);
  if (code == 0) {
    crt::WriteText(" - Saving catalog....");
    crt::EndLine();
    crt::ClearToEndOfLine();
    code = WriteNewFiles(targets);
  }
  if (code == 0) code = dos::CommitGroup(targets.group);
  saved = {targets.group.files[targets.dataFile].target, targets.group.files[targets.indexFile].target};
  dos::DiscardGroup(targets.group);
  if (code == kShown) return false;
  dos::SetIoResult(code);
  return !SaveStepFailed();
}

}  // namespace

dos::FileFamily CatalogFamily(std::string_view directory, std::string_view name) {
  dos::FileFamily family;
  family.token = console::UpperCase(name);
  for (const std::string_view extension : {kDataExtension, kIndexExtension, kSortExtension, kDataBackupExtension,
                                          kIndexBackupExtension, kCompanionExtension, kCompanionBackupExtension}) {
    family.names.push_back(dos::JoinDosPath(directory, std::string(name) + std::string(extension)));
  }
  return family;
}

int RecoverCatalogFiles(std::string_view directory) {
  const std::string& name = settings::config.CatalogName;
  const std::vector<std::string> copies = RecoveryNames(name);
  return dos::RecoverFamilies(dos::JoinDosPath(directory, name + std::string(kDataExtension)), 1 + copies.size(),
                              [&](std::size_t i) { return CatalogFamily(directory, i == 0 ? name : copies[i - 1]); });
}

void PrepareCatalogFiles(bool& newFiles, bool& ready) {
  const Preparation p = Prepare();
  newFiles = p.newFiles;
  ready = p.ready;
}

bool SaveCatalog() {
  if (SlotCount == 0) return true;
  const Preparation prepared = Prepare();
  if (!prepared.ready) {
    RemoveCreatedFiles(prepared);
    return false;
  }
  console::OpenMessageBox("Save Catalog");
  BackupAnswer answer = BackupAnswer::kNo;
  if (!prepared.newFiles) answer = AskForBackups();
  SaveGuard guard;  // the directory's lock, and no overwriting of files changed since the load
  SavedPaths saved;
  if (answer == BackupAnswer::kEscape || !guard.Admit() ||
      !ReplaceCatalogFiles(answer == BackupAnswer::kYes, saved)) {
    RemoveCreatedFiles(prepared);
    return false;
  }
  guard.Saved(saved.data, saved.index);
  CatalogSaved = true;
  DataInMemory = false;
  return true;
}

}  // namespace vexa::catalog
