// Volume labels: settling the label a disk is catalogued under, reading it, and the dialogs that
// give a disk its first label, change it, or name a disk that cannot be written by hand.
#pragma once

#include <cstdint>
#include <string>

namespace vexa::scan {

// The two label services of the naming dialog: give a disk its first label, or change it.
enum class LabelFunction : std::uint8_t {
  kCreate = 0x16,
  kRename = 0x17,
};

// Settles CurrentVolumeName for the disk in the scan drive (config.ReadDrive).
// readFirst true (cataloguing; the caller has made the scan drive current and its root the
// current directory): a writable disk with a label is taken as it is; a writable disk without
// one goes to the naming dialog; a disk that fails the write test offers the manual name
// ("Name Volume" box; ESC or an empty name gives ok false, nothing is written).
// readFirst false (menu choice 5): the naming dialog alone ("Volume Disk" box): the present
// label and the rename question, or "No volume label on disk" and a new label.
// ok false only on the readFirst path, when the user gave up: do not catalogue the disk.
// Exceptions: after N at the rename question CurrentVolumeName keeps its earlier value; after a
// label that could not be written it takes the typed label all the same (the disk keeps its old).
void NameVolume(bool readFirst, bool& ok);

// The current drive's label (11 characters, byte for byte as stored) or "" when it has none.
std::string ReadVolumeLabel();

// The new-label prompt of the naming dialog: "Enter new Volume Label > " and an 11-character
// field; the typed text upper-cased and padded with blanks (empty: 11 blanks) is written to the
// current drive's disk with `function`; a failure shows the error box and waits for a key.
// Sets ok true and CurrentVolumeName to the new label, written or not.
void WriteVolumeLabel(LabelFunction function, bool& ok);

}  // namespace vexa::scan
