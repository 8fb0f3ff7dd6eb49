// The Load command and the sort-state reading, the automatic load at start-up, and the
// conversion of the in-memory catalogue to and from a CatalogImage.
#pragma once

#include <string_view>
#include <vector>

#include "catalog/formats.h"

namespace vexa::catalog {

// The Load command: menu choice 1 with askName true (the name prompt edits
// settings::config.CatalogName in place, ESC keeps what was typed and loads nothing); the
// automatic load with askName false. Asks before discarding when DataInMemory is set or
// CatalogSaved is clear. Makes CatalogPath the current drive and directory; shows
// " - File Not Found -" when it cannot, or when the .DAT or .IND cannot be opened for reading
// and writing (a read-only file counts as missing); " - CAT.DAT is not a regular file" (or
// .IND) when one is a directory, a fifo or a device, which is never opened. Before the files
// are looked at, what a crashed save left is settled (RecoverCatalogFiles); when that cannot
// be done its error is shown and nothing is loaded. On a read-only
// file system the files are read as from a write-protected disk. Both files are read and
// checked whole before anything in memory changes: an I/O error, a damaged file or a heap too
// small for the new catalogue shows its error and leaves the catalogue in memory as it was. On
// success the catalogue is replaced, the files' versions remembered (catalog/file_guard.h),
// DataInMemory is set (CatalogSaved is left alone), and the
// order is the sort state for AutoLoad "B" and "S", else slot order. The companion CAT.LFN, when
// there, gives the slots their extras once it is known to belong to the .DAT and .IND just read;
// one that does not, or is damaged or unreadable, is ignored with one line under the loading line
// (" - CAT.LFN ignored: it belongs to another save", ...) and a key, and the catalogue loads
// without extras. The result says whether it was replaced. Leaves no I/O result pending. The
// caller makes the start-up directory current again.
// The records may stay where a mapping of the .DAT holds them (nothing copied, so the first
// screen after a load comes sooner) until SettleLoadedCatalog.
bool LoadCatalog(bool askName);

// Copies the records a load left in its data file's mapping into the catalogue's own memory
// (the main menu asks once its screen is shown; true at once when none are there). When another
// program changed that file under the mapping before the copy (cut it short, wrote it or
// replaced it in place), the records are not the ones the load checked: the catalogue is
// cleared (nothing in memory, nothing unsaved), 100 "Disk Read Error" is left pending, and the
// result is false. Nothing on disk changes.
bool SettleLoadedCatalog();

// Reads CatalogName.SRT of the current directory into SortIndex and SortKind. A file that
// cannot be opened gives slot order silently; one that cannot be read shows the I/O error and
// gives slot order; one whose positions 1..SlotCount are not each a used slot once (written for
// another state of the catalogue) gives slot order silently.
void ReadSortState();

// Answers true, after " - NAME.EXT is not a regular file" in the error box, when CatalogName
// with the extension names a directory, a fifo, a device or a dangling link in the current
// directory. False, with nothing shown, for a regular file or none. Asked after an open was
// refused: the record files never open such an entry, so a fifo cannot hang a load or a save.
bool RefuseIrregularFile(std::string_view extension);

// The automatic load of start-up, called by the configuration after the settings are read:
// AutoLoadCatalog loads the default catalogue without the prompt when AutoLoad is "Y" or "B";
// AutoLoadSortState then reads the sort state again when AutoLoad is "B" (whether or not the
// load took place). Both do nothing for the other letters.
void AutoLoadCatalog();
void AutoLoadSortState();

// The in-memory catalogue taken apart: every used slot's FileRec, one DirRec per chain (from
// the chain's directory entry, in slot order) with each slot's index into them, the comments
// in slot order, volumes 1..VolumeCount, and each slot's extra when any slot has one. Reads only.
CatalogImage TakeCatalogImage();

// The same without the extras, which stay in the slots: what the 1988 files are written from.
CatalogImage TakeCatalogRecords();

// The data and index files of the in-memory catalogue, the bytes of those written from
// TakeCatalogRecords (EncodeDataFileInto, EncodeIndexFile), encoded straight from the store:
// no copy of the records in between. `data`'s capacity is kept (see EncodeDataFileInto).
void EncodeCatalogFiles(Bytes& data, Bytes& index);

// Each used slot's extra (null where it has none), views that stay valid until the catalogue
// changes; empty when no slot has one. What the companion is written from.
std::vector<ExtraView> SlotExtras();

// Replaces the in-memory catalogue by the image, all or nothing. The image must be one that
// DecodeCatalog accepted. The heap is released to CatalogHeapMark first, so the new records
// have the whole budget and never need room beside the old ones; when even so the heap runs out
// (the failure routine has then shown its message), the heap is released again and the previous
// catalogue, kept outside the heap, is rebuilt in the room it filled before, extras and all. The
// slots take the image's extras (none when it has none). Sets the counts,
// CurrentSlot and CurrentVolume; SortIndex, SortKind and the flags are left alone. False when
// the previous catalogue was put back.
bool InstallCatalogImage(const CatalogImage& image);
// The same, the image's records and extras moved into the store instead of copied: the image is
// left without some or all of them, whatever the result.
bool InstallCatalogImage(CatalogImage&& image);

}  // namespace vexa::catalog
