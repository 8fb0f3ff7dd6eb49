// Who an entry is on its disk beyond its 8.3 name, as an update needs it: the short names its
// entries keep, the host identity their comments follow, and the file-system identity of a volume.
#pragma once

#include "catalog/entry_extra.h"
#include "catalog/store.h"
#include "scan/directory_walk.h"

namespace vexa::scan {

// The 8.3 names the entries of slots first..last (one volume's run, without its volume entry)
// keep on their disk: for each file entry and directory entry whose extra knows its host name
// (and, for a file in a subdirectory, whose directory entry knows its host path), the name the
// catalogue gave it, under the host path of its directory. Entries without extras keep nothing.
KeptShortNames KeptNamesOfRun(int first, int last);

// For each old entry first..last with a comment, the fresh entry fresh..freshLast without one
// that is the same entry takes it: the one of the same host identity when both readings know
// host names; otherwise, as the 1988 rule has it, the first of the same 8.3 name and directory
// path (directory entries by their path alone).
void CarryComments(int first, int last, int fresh, int freshLast);

// The extra of a volume entry for the current drive's disk now: the file system's UUID, the host
// path it is read from and its own label.
catalog::EntryExtra CurrentVolumeExtra();

// True when catalogued volume `volume` knows its file system's UUID, the disk in the current
// drive has one too, and they differ: the disk offered for an update is probably another one.
bool LooksLikeAnotherDisk(int volume);

}  // namespace vexa::scan
