// Cataloguing a volume (main-menu choice 2): a new disk becomes a new volume at the end of the
// catalogue; a disk whose label is catalogued already may be read again in place (the update).
#pragma once

#include <cstdint>
#include <string>

namespace vexa::scan {

// The scan drive's current directory (with drive letter) when CatalogVolume started; made
// current again at the end of a new-volume run. Written only by CatalogVolume.
extern std::string SavedScanDirectory;

// SavedScanDirectory empty, as at start-up (for tests and a fresh start).
void ResetScanState();

// Menu choice 2. Makes the scan drive (config.ReadDrive) current, remembers its directory and
// goes to its root (an I/O failure on the way is shown and ends the command), settles the label
// (NameVolume with readFirst true), then PrepareVolume. When that did not finish the command,
// the tree is read into the new volume ("Catalog Disk" box), the volume closed, the remembered
// directory made current again and DataInMemory set. When the walk could not read some entries
// (UnreadEntries), the line after " Reading vol - ..." names the first and counts the others,
// and a key is waited for; otherwise the screens are exactly as without that line. CatalogSaved
// false, slot order restored. The main menu makes its start-up directory current afterwards.
// From the walk on the ending signals are held (platform::HoldSignals): one that comes
// meanwhile abandons the walk at its next entry, the new volume goes again (the catalogue and
// CatalogSaved are as before the command), and the program ends once the command is over.
void CatalogVolume();

// Looks for a volume whose entry names CurrentVolumeName (marker + label, byte for byte, first
// match). None: opens volume VolumeCount + 1 with its volume entry in the next slot (free space
// of the current drive in kilobytes, its file-system identity as the extra) and returns false,
// so the caller reads the tree. A match: the "Update" question, and on Y UpdateVolume; when the
// catalogued volume's UUID is known and the disk's is another, a line saying so comes between
// "Volume: " and the question (without UUIDs the box is exactly as before). Returns true (VolumeHandled) when the command
// is finished here: after an update, its refusal, the volume or slot limit, or a failed
// allocation. Call with the scan drive current and its root the current directory.
bool PrepareVolume();

// Reads the disk again for catalogued volume `volume` (1..VolumeCount): the fresh entries
// replace the old ones in place, the later volumes move by the difference, and every slot, link,
// DirRec lastSlot, comment slot, extra and VolumeTable run follows. A file or directory whose
// old entry knows its host name keeps its 8.3 name while its host name and directory stay (new
// names take the lowest tail free around them), and its comment goes to the fresh entry of the
// same host name and directory; an entry without that knowledge passes its comment to the fresh
// entry of the same 8.3 name and directory path. A comment that finds no entry is dropped with
// its entry. The volume entry keeps its name and comment and takes the current free space and
// file-system identity. The dropped comments are kept in
// NAME.LOS beside the catalogue and counted at the cursor (KeepDroppedComments), which waits
// for a key; entries the walk could not read are named on the line before it (a key is then
// waited for also without dropped comments). CurrentVolume stays;
// CatalogSaved false, slot order restored, DataInMemory unchanged. The classic profile reads the
// disk into the slots after the last one in use; the large profile first sets the old entries
// aside, so the fresh reading has their slots too (only the updated catalogue must fit). When the reading cannot be
// completed (the slots or the heap run out; the message is shown) or the disk has more
// subdirectories than the profile allows (the box, whose last row says the volume was kept),
// the volume is left exactly
// as it was, its free space included. Runs with the ending signals held: one that comes during
// the walk abandons it and leaves the volume, and CatalogSaved, as they were, without the box.
void UpdateVolume(int volume);

// The current drive's free space in kilobytes (bytes div 1024), 0 when unknown, at most
// 2,147,483,647.
std::int32_t FreeKilobytes();

}  // namespace vexa::scan
