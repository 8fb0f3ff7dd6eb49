// The catalogue browser: the one full-screen list of the program, over the whole catalogue in
// SortIndex order or over the volumes, with a highlight bar moved by the cursor keys.
#pragma once

namespace vexa::browse {

// The four screens of the browser. They differ in caption, in what one list position is (a
// SortIndex position, or a volume number) and in which action keys work.
enum class BrowseMode : int {
  kEditComments = 1,  // "[ EDIT COMMENTS ] ": the catalogue; comments, search
  kDisplayFiles = 2,  // "[ DISPLAY FILES ] ": the catalogue; comments, search
  kVolumeList = 3,    // "[ DELETE VOLUME ] ": the volumes; comments, delete, rename
  kSelectVolume = 4,  // "[ SELECT VOLUME ] ": the volumes; Enter picks one (SelectedVolumeName)
};

// Runs the browser in the mode until Enter or ESC. Starts at the first entry with no comment
// held. Changes the catalogue only through the entry actions (browse/entry_actions.h), which
// keep the invariants and clear CatalogSaved for every change. In every mode "I" shows what
// the host gave of the current entry on row 25 until the next key (browse/host_line.h); for an
// entry that knows nothing of it, "I" does nothing. On return the cursor is shown and the
// screen still holds the browser: the caller redraws.
void BrowseCatalog(BrowseMode mode);
// The same for a mode given by its number 1..4; any other number does nothing.
void BrowseCatalog(int mode);

}  // namespace vexa::browse
