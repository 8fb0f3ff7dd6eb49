// The Save command: the catalogue directory and files made ready, the backup question, and the
// data, index and sort-state files replaced all or nothing, with the previous ones as backups.
#pragma once

#include <string_view>

#include "platform/dos_replace.h"

namespace vexa::catalog {

// Menu choice 4, and the save of the exit question. Returns true when the catalogue is safe on
// disk afterwards: the save completed (CatalogSaved true, DataInMemory false), or the catalogue
// is empty and there was nothing to write. False, with the flags as they were, when the save
// did not complete: ESC at the backup question, or an error (shown in the error box), among
// them another run saving at the same time or files changed since the load (catalog/file_guard.h).
//
// Writes in settings::config.CatalogPath, which it makes the current drive and directory (the
// caller makes the start-up directory current again), after settling what a crashed save left
// there (RecoverCatalogFiles). One commit changes the whole family together: the new .DAT, .IND,
// for AutoLoad "B" and "S" .SRT, and when some slot has an extra the companion .LFN are written
// under temporary names in that directory and synced (without extras an .LFN that is there is
// removed in the commit); with backups, the previous .IND, .DAT and .LFN are to become .INB,
// .DAB and .LFB (an .LFB is removed when there was no .LFN); an intent file
// naming every rename is synced, the renames are made (the index last) and the directory synced,
// and the intent removed. A crash at any instant leaves the old family or the new one, once the
// next load or save has settled it. A save that fails anywhere (disk full, read-only directory,
// failed sync) leaves every file exactly as it was, and files this save created empty are
// removed again; a backup that cannot be made is shown and the save goes on without backups,
// the old ones left as they were. A .DAT, .IND, .LFN or kept .SRT that is a directory, a fifo or a
// device stops the save before anything is written (" - CAT.DAT is not a regular file"); on a
// read-only disk the error box says so under the error's text. Leaves no I/O result pending.
// The save is one unit: it runs to its end once started, and nothing of it needs undoing later.
bool SaveCatalog();

// Makes CatalogPath current, creating its last directory level when it cannot be entered
// (" - Creating Catalog Directory..." in a "File Creation" box), then makes sure CatalogName.DAT
// and .IND exist, creating a missing one empty (" - Creating New Data Files...", captioned
// "File Creation"; " - Creating New Index Files...", "Index Creation"; a box already open keeps
// its caption). A file that exists but cannot be opened for reading and writing is never
// emptied: its error is shown. newFiles: something had to be created (there is nothing to back
// up). ready: the directory and both files are in place; when false the error has been shown.
void PrepareCatalogFiles(bool& newFiles, bool& ready);

// The files of catalogue `name` that commit together, as DOS names in `directory` (empty: the
// current directory): .DAT, .IND, .SRT, .DAB, .INB, the companion .LFN and its backup .LFB.
dos::FileFamily CatalogFamily(std::string_view directory, std::string_view name);

// Settles what ended processes left of the commits of CatalogName and of its recovery copies
// (RecoveryNames) in `directory` (empty: the current directory), through dos::RecoverFamilies.
// Draws nothing and leaves nothing pending; 0, or the code that stopped it (the files may then
// be in the middle of a change, and must not be read).
int RecoverCatalogFiles(std::string_view directory);

}  // namespace vexa::catalog
