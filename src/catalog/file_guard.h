// The catalogue files shared with other runs of the program: which versions of them this run
// loaded or saved last, and the save's guard, which holds the lock on the catalogue directory
// and refuses to replace files that someone else wrote since.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_shared.h"

namespace vexa::catalog {

// The lock file in the catalogue directory. A command-line run holds the lock from its load to
// its save; every save holds it while it replaces the files. Either makes the file when missing.
constexpr std::string_view kLockFileName = ".vexa-lock";

// Remembers which versions of CatalogName.DAT and .IND of the current directory are there now:
// the ones just loaded or just saved. Program-wide; set only by the loads and the save. 0, or the
// DOS code of a directory that could not be read (then nothing is remembered, and the next save
// goes unchecked, as for a catalogue this run never loaded).
int RememberCatalogFiles();

// Remembers the files a load has just read: their host paths and the versions it read (taken
// from the open files, so a file replaced since its read is not taken for the one loaded).
void RememberLoadedFiles(const std::string& dataPath, const dos::FileIdentity& data, const std::string& indexPath,
                         const dos::FileIdentity& index);

// Remembers the files a save has just put in place at these host paths (those of CatalogName.DAT
// and .IND of the current directory), without reading the directory again.
void RememberSavedFiles(const std::string& dataPath, const std::string& indexPath);

// Nothing remembered, as at start-up (for tests and a fresh start).
void ResetFileGuardState();

// Sets `changed` when CatalogName.DAT or .IND of the current directory are the files remembered
// (the same host paths) and one of them is now another version; not when those files were never
// loaded or saved by this run, nor when they are gone (there is nothing to overwrite then).
// 0, or the DOS code of a directory that could not be read.
int CatalogFilesChanged(bool& changed);

// Held by a save around its replacement of the files. Admit takes the lock on the current
// directory without waiting and checks the files; when another run holds the lock, or the files
// changed since they were loaded, or the directory cannot be read, it shows why in the error box
// and returns false. A missing lock file is made; where none can be made, the save goes on
// without the lock. Saved remembers the new files at the host paths the save wrote them to; the
// lock goes when the guard ends.
class SaveGuard {
 public:
  bool Admit();
  void Saved(const std::string& dataPath, const std::string& indexPath);

 private:
  dos::DirectoryLock lock_;
};

}  // namespace vexa::catalog
