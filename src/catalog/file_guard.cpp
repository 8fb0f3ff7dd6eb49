// The catalogue files as this run last saw them, and the save's guard: the lock on the
// catalogue directory and the refusal to replace files another run wrote since the load.
#include "catalog/file_guard.h"

#include <string>

#include "catalog/formats.h"
#include "console/errors.h"
#include "console/frames.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "settings/settings.h"

namespace vexa::catalog {
namespace {

// The two files by host path, with the versions of them last loaded or saved.
struct KnownFiles {
  bool known = false;
  std::string dataPath;
  std::string indexPath;
  dos::FileIdentity data;
  dos::FileIdentity index;
};
KnownFiles remembered;

std::string FileName(std::string_view extension) { return settings::config.CatalogName + std::string(extension); }

void ShowRefusal(std::string_view first, std::string_view second) {
  console::OpenErrorBox();
  crt::WriteText(first);
  crt::EndLine();
  crt::WriteText(second);
  crt::EndLine();
  console::PressAnyKey();
}

// The error box of an I/O code (none for 0); true when one was shown.
bool ShowIoFailure(int code) {
  dos::SetIoResult(code);
  return console::IoFailed();
}

// The two files as they are now, each name resolved once; 0 or the code of the first failure.
int ObserveFiles(KnownFiles& now) {
  int codes[2] = {};
  now.data = dos::IdentityOf(FileName(kDataExtension), codes[0], now.dataPath);
  now.index = dos::IdentityOf(FileName(kIndexExtension), codes[1], now.indexPath);
  return codes[0] != 0 ? codes[0] : codes[1];
}

}  // namespace

int RememberCatalogFiles() {
  remembered = KnownFiles{};
  KnownFiles now;
  if (const int code = ObserveFiles(now); code != 0) return code;
  now.known = true;
  remembered = now;
  return 0;
}

void RememberLoadedFiles(const std::string& dataPath, const dos::FileIdentity& data, const std::string& indexPath,
                         const dos::FileIdentity& index) {
  remembered = KnownFiles{true, dataPath, indexPath, data, index};
}

void RememberSavedFiles(const std::string& dataPath, const std::string& indexPath) {
  const KnownFiles now{true, dataPath, indexPath, dos::IdentityAtHostPath(dataPath), dos::IdentityAtHostPath(indexPath)};
  // Files that cannot be seen (gone already) leave nothing remembered, as a directory that cannot be read does.
  remembered = now.data.present && now.index.present ? now : KnownFiles{};
}

void ResetFileGuardState() { remembered = KnownFiles{}; }

int CatalogFilesChanged(bool& changed) {
  changed = false;
  if (!remembered.known) return 0;
  KnownFiles now;
  if (const int code = ObserveFiles(now); code != 0) return code;
  if (now.dataPath != remembered.dataPath || now.indexPath != remembered.indexPath) return 0;
  changed = (now.data.present && now.data != remembered.data) || (now.index.present && now.index != remembered.index);
  return 0;
}

bool SaveGuard::Admit() {
  const std::string directory = dos::CurrentDirectory(0);
  dos::TakeIoResult();
  // The lock file is made here too: without it, a run that makes it meanwhile could check the
  // files before this save replaces them and then replace them itself, and this save would be lost.
  // Where none can be made (a link in its place, say) the save goes on without the lock.
  const dos::LockResult lock = lock_.Acquire(directory, kLockFileName, 0);
  if (lock == dos::LockResult::kFailed) return !ShowIoFailure(lock_.FailureCode());
  if (lock == dos::LockResult::kBusy) {
    ShowRefusal(" - " + FileName(kDataExtension) + " is being saved by another run", "   of Vexa: try the save again.");
    return false;
  }
  bool changed = false;
  if (const int code = CatalogFilesChanged(changed); code != 0) return !ShowIoFailure(code);
  if (changed) {
    ShowRefusal(" - " + FileName(kDataExtension) + " changed since it was loaded:",
                "   saving would overwrite it. Nothing was saved.");
    return false;
  }
  return true;
}

void SaveGuard::Saved(const std::string& dataPath, const std::string& indexPath) {
  RememberSavedFiles(dataPath, indexPath);
}

}  // namespace vexa::catalog
