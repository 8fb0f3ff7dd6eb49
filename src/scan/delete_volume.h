// Deleting a volume from the catalogue: the confirmation box, then the volume's records freed,
// the later volumes' entries moved down into the gap and renumbered.
#pragma once

namespace vexa::scan {

// Asks "Are you sure? (Y/N)" in a box on rows 15-20 (line below 11) or 5-10 (otherwise), and on
// Y removes volume v (1..VolumeCount) with RemoveVolume. When the last volume went, v and line
// are both lowered by 1 (v becomes 0 when it was the only one); otherwise they stay. N writes
// "Nothing Done" and changes nothing. Keys other than Y, N, y, n are ignored. The disk itself
// is not touched. Ends with the cursor hidden and colour role 4 current; the caller redraws.
void DeleteVolume(int& v, int& line);

// Removes volume v and its run of slots: every FileRec and CommentRec of the run freed, each
// DirRec once (with its chain's directory entry); later entries moved down with their slot,
// volume, link, DirRec lastSlot and comment slot following; later volumes renumbered; slots
// and the volume entry above the new counts emptied; CurrentSlot = SlotCount, CurrentVolume =
// VolumeCount, CatalogSaved false, slot order. A v outside 1..VolumeCount changes nothing.
void RemoveVolume(int v);

}  // namespace vexa::scan
