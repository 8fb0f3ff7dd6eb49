// What the fuzz targets and their regression tests check for one input: the catalogue files
// loaded in memory over a previous catalogue, and VEXA.CFG parsed from its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/formats.h"

namespace vexa::support {

// One loader input stands for three files. Its layout: a flags byte, the index length and the
// sort-state length (16 bits each, little-endian), the index bytes, the sort-state bytes, and
// the data bytes (the rest). Lengths longer than what follows are cut; a short input reads as
// zeros. Flags: bit 0 reads the sort state after a load (AutoLoad "B" or "S"); bit 1 gives the
// heap a tight budget, the previous catalogue plus 256 bytes for each unit of bits 2-7.
struct CatalogFuzzInput {
  catalog::ByteView index;
  catalog::ByteView data;
  catalog::ByteView sortState;
  bool readSortState = false;
  bool tightHeap = false;
  std::size_t heapSlack = 0;
};

CatalogFuzzInput SplitCatalogInput(catalog::ByteView bytes);
catalog::Bytes JoinCatalogInput(std::uint8_t flags, catalog::ByteView index, catalog::ByteView sortState,
                                catalog::ByteView data);

// Loads the input the way Load works once the files are read: decode both files, install the
// catalogue all or nothing over a small previous catalogue, then the sort state. Every broken
// promise is one line of the result (empty when all held):
//  - a refused file: a reason of 1..48 characters, code 0 or 100, the decoded image left empty,
//    and the previous catalogue, sort index and sort letter exactly as they were;
//  - an accepted one: the installed catalogue is the decoded one slot by slot and byte by byte,
//    it saves to files that load again to the same bytes, and after the sort state (used only
//    when it is a permutation) the invariant checker finds nothing;
//  - a heap too small for it: the previous catalogue is back, exactly;
//  - in every case no record lives in the heap that no slot refers to.
// accepted, when given, says whether the new catalogue replaced the previous one.
std::vector<std::string> CheckCatalogLoad(catalog::ByteView bytes, bool* accepted = nullptr);

// One companion input: a flags byte, then the companion's bytes, read beside the files of the
// fixed catalogue of CompanionFuzzFiles. Flags: bit 0 puts the right CRC-32 at the end, and bit
// 1 the files' lengths, CRC-32s and slot count in the header, so that the records behind those
// checks are reached too.
struct CompanionFuzzFiles {
  catalog::Bytes index;
  catalog::Bytes data;
  int slotCount = 0;
};
CompanionFuzzFiles CompanionFuzzCatalogue();
catalog::Bytes JoinCompanionInput(std::uint8_t flags, catalog::ByteView companion);

// Loads the fixed catalogue with the input as its companion, the way Load does once the files
// are read, and checks: a companion that is not used leaves no extra and says why in at most 26
// characters; one that is used gives every slot its extra, each one storable, and encodes back
// to exactly its bytes; either way the catalogue's records are exactly those of its files, the
// slots hold exactly the decoded extras, the invariant checker finds nothing, and no record
// lives in the heap that no slot refers to. used, when given, says whether it was used.
std::vector<std::string> CheckCompanionLoad(catalog::ByteView bytes, bool* used = nullptr);

// Parses VEXA.CFG from the bytes and checks: a failure names line 1..6 with code 100 or 106;
// a success has every setting within its range and text capacity, and the six lines as a save
// writes them parse back to the same settings.
std::vector<std::string> CheckConfigParse(std::string_view bytes);

}  // namespace vexa::support
