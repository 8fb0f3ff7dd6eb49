// The one checker of the catalogue's invariants: no holes, consecutive volume runs, slot and
// volume fields, directory and root chains, the sort index a permutation, records live in the heap.
#pragma once

#include <string>
#include <vector>

namespace vexa::catalog {

// Every broken rule of the in-memory catalogue, one readable line each (empty when all hold):
//  1. slots 1..SlotCount used, every other slot empty (no extra either); each used slot's references point at
//     live heap records of their kind, and no FileRec or CommentRec is shared by two slots;
//  2. volume runs consecutive from slot 1 to SlotCount, each starting with its volume entry
//     (and no other volume entry inside a run);
//  3. file.slot, file.volume and comment.slot match the slot that holds them;
//  4. each directory chain walks from its DirRec's lastSlot through strictly lower links to its
//     directory entry (link 0) and visits exactly the slots sharing that DirRec, all of one volume;
//  5. root entries link to an earlier root entry of their volume, and only the first links 0;
//  6. (slot moves) is checked through 3 and 4 after the move;
//  7. SortIndex positions 1..SlotCount hold each used slot once.
// Reads only; linear in SlotCount, so tests can call it after every command of a long run.
// At most 100 lines are listed; a last line says when more were found.
std::vector<std::string> CheckCatalog();

// CheckCatalog plus the state every command leaves behind: CurrentSlot = SlotCount and
// CurrentVolume = VolumeCount.
std::vector<std::string> CheckCatalogAtRest();

// The lines joined with line ends, for a test's failure message.
std::string JoinViolations(const std::vector<std::string>& violations);

}  // namespace vexa::catalog
