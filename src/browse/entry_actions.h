// The browser's keys that change the catalogue or pick from it: edit and move comments, rename
// a volume in the catalogue, delete a volume, select a volume; and the volume so selected.
#pragma once

#include <string>

#include "browse/browser_view.h"

namespace vexa::browse {

// The name of the volume entry chosen in the SELECT VOLUME screen (the volume marker, code 0,
// followed by the 11-character label). Program-wide: set only by SelectVolume, read by the
// single-volume report; empty at start-up, and kept when the browser ends with ESC.
extern std::string SelectedVolumeName;

// SelectedVolumeName empty, as at start-up (for tests and a fresh start).
void ResetSelectionState();

// Each action works on the current entry (browse/browser_view.h) and does nothing when the
// list is empty. Each change clears CatalogSaved.

// "E"/"C": edits the current entry's comment (40 characters, ended by Enter only) on its row,
// then makes it the entry's comment, an empty one included. When no comment record can be
// made the heap-error message has been shown and the browser ends (state.ended).
void EditComment(BrowserState& state);

// "M": the first press picks up the current entry's comment (which may be absent); the second
// drops it on the current entry, whose own comment is discarded. Completing a move clears
// CatalogSaved.
void MoveComment(BrowserState& state);

// Discards a comment still held; called when the browser ends. Clears CatalogSaved when a
// comment was lost that way.
void DropHeldComment(BrowserState& state);

// "V" in the volume list: edits the volume entry's 11-character label in the catalogue (not on
// the disk), stored upper case and padded with blanks. Clears CatalogSaved.
void RenameVolume(BrowserState& state);

// "D" in the volume list: DeleteVolume with its confirmation, then the list again from the
// same place (the highlight on the new last volume when the last one went, position 1 of an
// empty list when the only one went).
void DeleteCurrentVolume(BrowserState& state);

// Enter in the SELECT VOLUME screen: SelectedVolumeName = the current volume entry's name.
void SelectVolume(BrowserState& state);

}  // namespace vexa::browse
