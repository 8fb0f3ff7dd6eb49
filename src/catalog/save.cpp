// The Save command: preparing the catalogue directory and files, the backup question, and
// the replacement of the data, sort-state and index files through a ReplaceGroup.
#include "catalog/save.h"

#include <optional>
#include <string>
#include <string_view>

#include "catalog/file_guard.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/safe_replace.h"
#include "catalog/store.h"
#include "console/errors.h"
#include "console/frames.h"
#include "platform/console.h"
#include "platform/dos.h"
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
  if (!dos::ChangeDirectory(path)) {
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

// The files a save replaces, in the order they are renamed (the index last), and the host
// paths of the two backups.
struct SaveTargets {
  ReplaceGroup group;
  std::optional<std::size_t> sortFile;
  std::string dataBackup;
  std::string indexBackup;
};
constexpr std::size_t kDataFile = 0;

// The host path of a file of the current directory; 0 or the code that stops the save.
int HostPathOf(std::string_view extension, std::string& hostPath, std::string& hostDirectory) {
  const dos::Resolved resolved = dos::CurrentHost().Resolve(FileName(extension), dos::Want::NewEntry);
  hostPath = resolved.hostPath;
  hostDirectory = resolved.hostDirectory;
  return resolved.code;
}

int ResolveTargets(SaveTargets& targets) {
  std::string path;
  int code = 0;
  auto add = [&](std::string_view extension) {
    if (code == 0) code = HostPathOf(extension, path, targets.group.directory);
    ReplacedFile file;
    file.target = path;
    targets.group.files.push_back(file);
  };
  add(kDataExtension);
  if (KeepsSortState()) {
    targets.sortFile = targets.group.files.size();
    add(kSortExtension);
  }
  add(kIndexExtension);
  std::string directory;
  if (code == 0) code = HostPathOf(kDataBackupExtension, targets.dataBackup, directory);
  if (code == 0) code = HostPathOf(kIndexBackupExtension, targets.indexBackup, directory);
  return code;
}

// A result that has been shown already.
constexpr int kShown = -1;

// After the old files could not be kept: true, with its box shown, when one of them is no
// regular file (a sort-state file that is a directory or a fifo, say).
bool RefuseIrregularTarget() {
  for (std::string_view extension : {kDataExtension, kSortExtension, kIndexExtension}) {
    if ((extension != kSortExtension || KeepsSortState()) && RefuseIrregularFile(extension)) return true;
  }
  return false;
}

// The new contents, each under its temporary name; 0 or the code of the first failure.
int WriteNewFiles(SaveTargets& targets) {
  const CatalogImage image = TakeCatalogImage();
  const std::size_t indexFile = targets.group.files.size() - 1;
  int code = WriteReplacement(targets.group, kDataFile, EncodeDataFile(image));
  if (code == 0 && targets.sortFile) {
    code = WriteReplacement(targets.group, *targets.sortFile, EncodeSortState(SortKind, SortIndex));
  }
  if (code == 0) code = WriteReplacement(targets.group, indexFile, EncodeIndexFile(image));
  return code;
}

// The previous index and data files become the backups (.INB first, as the old files were
// moved). A failure is shown; the save itself is complete by then.
void MakeBackups(SaveTargets& targets) {
  const std::size_t indexFile = targets.group.files.size() - 1;
  int code = MoveKeptFile(targets.group, indexFile, targets.indexBackup);
  if (code == 0) code = MoveKeptFile(targets.group, kDataFile, targets.dataBackup);
  dos::SetIoResult(code);
  SaveStepFailed();
}

// Writes and puts in place the new files; false when the save failed (the error shown).
bool ReplaceCatalogFiles(bool backups) {
  SaveTargets targets;
  int code = ResolveTargets(targets);
  if (code == 0) code = KeepOriginals(targets.group);
  if (code == dos::kAccessDenied && RefuseIrregularTarget()) code = kShown;
  if (code == 0 && backups) {
    crt::WriteText(" - Backups created OK");
    crt::ClearToEndOfLine();
  }
  if (code == 0) {
    crt::WriteText(" - Saving catalog....");
    crt::EndLine();
    crt::ClearToEndOfLine();
    code = WriteNewFiles(targets);
  }
  if (code == 0) code = CommitGroup(targets.group);
  if (code == 0 && backups) MakeBackups(targets);
  DiscardGroup(targets.group);
  dos::CurrentHost().ForgetListing(targets.group.directory);
  if (code == kShown) return false;
  dos::SetIoResult(code);
  return !SaveStepFailed();
}

}  // namespace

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
  if (answer == BackupAnswer::kEscape || !guard.Admit() || !ReplaceCatalogFiles(answer == BackupAnswer::kYes)) {
    RemoveCreatedFiles(prepared);
    return false;
  }
  guard.Saved();
  CatalogSaved = true;
  DataInMemory = false;
  return true;
}

}  // namespace vexa::catalog
