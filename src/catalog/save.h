// The Save command: the catalogue directory and files made ready, the backup question, and the
// data, index and sort-state files replaced all or nothing, with the previous ones as backups.
#pragma once

namespace vexa::catalog {

// Menu choice 4, and the save of the exit question. Returns true when the catalogue is safe on
// disk afterwards: the save completed (CatalogSaved true, DataInMemory false), or the catalogue
// is empty and there was nothing to write. False, with the flags as they were, when the save
// did not complete: ESC at the backup question, or an error (shown in the error box), among
// them another run saving at the same time or files changed since the load (catalog/file_guard.h).
//
// Writes in settings::config.CatalogPath, which it makes the current drive and directory (the
// caller makes the start-up directory current again). The new .DAT, .IND and, for AutoLoad "B"
// and "S", .SRT are written under temporary names in that directory, synced, and renamed over
// the old ones (the index last) with the directory synced after; until then the old files are
// kept under second names, so a save that fails anywhere (disk full, read-only directory,
// failed sync) leaves .DAT, .IND and .SRT exactly as they were, and files this save created
// empty are removed again. With backups, the previous .DAT and .IND become .DAB and .INB once
// the new files are in place. A .DAT, .IND or kept .SRT that is a directory, a fifo or a device
// stops the save before anything is written (" - CAT.DAT is not a regular file"); on a
// read-only disk the error box says so under the error's text. Leaves no I/O result pending.
bool SaveCatalog();

// Makes CatalogPath current, creating its last directory level when it cannot be entered
// (" - Creating Catalog Directory..." in a "File Creation" box), then makes sure CatalogName.DAT
// and .IND exist, creating a missing one empty (" - Creating New Data Files...", captioned
// "File Creation"; " - Creating New Index Files...", "Index Creation"; a box already open keeps
// its caption). A file that exists but cannot be opened for reading and writing is never
// emptied: its error is shown. newFiles: something had to be created (there is nothing to back
// up). ready: the directory and both files are in place; when false the error has been shown.
void PrepareCatalogFiles(bool& newFiles, bool& ready);

}  // namespace vexa::catalog
