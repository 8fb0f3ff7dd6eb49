// The recovery copy: when the program is told to end (an ending signal, the terminal gone) with
// unsaved work, the catalogue is written beside the catalogue files under a name of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vexa::catalog {

// What WriteRecoveryCopy did.
struct RecoveryCopy {
  bool written = false;
  int code = 0;           // the DOS result code that stopped it (0: it was not written for another reason)
  std::string name;       // the catalogue name to load it by, e.g. "CATR"
  std::string reason;     // why it was not written, for the user
};

// True when there is work that a recovery copy keeps: CatalogSaved false and SlotCount > 0.
bool NeedsRecoveryCopy();

// The names a recovery copy of catalogue `catalogName` may take, in the order they are tried:
// its base (the part before a dot, upper case) cut to 7 characters with "R" added, then cut to
// 6 with "R1" .. "R9". A name equal to the catalogue's own is left out, so "CAT" gives "CATR"
// first and "CATALOGR" never gives "CATALOGR".
std::vector<std::string> RecoveryNames(std::string_view catalogName);

// Writes the catalogue in memory into settings::config.CatalogPath (its last level created when it
// is missing) as a catalogue of the first RecoveryNames entry that has none of .DAT, .IND, .SRT,
// .LFN there, after settling what crashed commits of the catalogue and its copies left there: the
// .DAT, for AutoLoad "B" and "S" the .SRT, when some slot has an extra the companion .LFN, and
// the .IND in one commit that creates them (never
// over any existing file), so the copy is whole or absent whenever a crash strikes. The copy is
// loaded like any catalogue, by its name at the Load prompt. A failure leaves no part of a copy;
// a catalogue the loader would refuse (caught in the middle of a change) is not written. Changes
// nothing in memory, leaves no I/O result pending, draws nothing.
RecoveryCopy WriteRecoveryCopy();

// The program's termination hook (platform/termination.h): when NeedsRecoveryCopy, writes the
// copy and returns the line that tells where it is and how to load it, or why there is none.
// "" when nothing was unsaved.
std::string RecoverOnTermination(int signal);

}  // namespace vexa::catalog
