// The companion file (CAT.LFN) byte for byte: what the entries' extras hold, tied by length and
// CRC-32 to the .DAT and .IND it was written with, encoded to and decoded from memory buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/entry_extra.h"
#include "catalog/formats.h"

namespace vexa::catalog {

// Extensions, appended to CatalogName: the companion, and its backup beside .DAB and .INB.
constexpr std::string_view kCompanionExtension = ".LFN";
constexpr std::string_view kCompanionBackupExtension = ".LFB";

// Layout, version 1 (fixed integers little-endian):
//   0  8  magic "VXLFN" 0D 0A 1A (a file passed through a text filter no longer matches)
//   8  4  version, 1
//  12  4  length of the .DAT in bytes        16  4  CRC-32 of the .DAT
//  20  4  length of the .IND in bytes        24  4  CRC-32 of the .IND
//  28  4  slot count: the .IND header's SlotCount
//  32     one record per slot 1..SlotCount: a flags byte, 0 for no extra; else bit 0 set, bits
//         1-6 saying which of host name, host path, 8.3 name, UUID, mount path and label are
//         not empty, bit 7 clear; then the host name (when flagged), the size, the modification
//         seconds (zigzag: signed) and nanoseconds (below 10^9), then the other flagged texts.
//         Numbers are LEB128 varints in their fewest bytes; a text is its length as a varint
//         (1..65535) and its bytes as the host gave them.
//  end-4  CRC-32 of every byte before it
constexpr std::array<std::uint8_t, 8> kCompanionMagic{'V', 'X', 'L', 'F', 'N', 0x0D, 0x0A, 0x1A};
constexpr std::uint32_t kCompanionVersion = 1;
constexpr std::size_t kCompanionHeaderSize = 32;
constexpr std::size_t kCompanionTrailerSize = 4;
// The longest text a record holds; an extra with a longer one is written as absent.
constexpr std::size_t kMaxCompanionText = detail::kLongestStorableText;
// The largest companion written or read; a larger one is damaged (a sound one is far smaller).
constexpr std::size_t kMaxCompanionBytes = 64u << 20;

// The CRC-32 of ISO-HDLC (zlib's and PNG's crc32), as the header keeps for the two files. With
// fold false, from the tables alone (for tests: the processor's folding must give the same).
std::uint32_t Crc32(ByteView bytes);
std::uint32_t Crc32(ByteView bytes, bool fold);

// The length and CRC-32 of a file's bytes as the header keeps them, summed piece by piece as the
// file is read, so that a file need not be held whole to be checked: Add each piece in order.
class FileSum {
 public:
  FileSum() = default;
  explicit FileSum(ByteView bytes) { Add(bytes); }
  void Add(ByteView piece);
  std::size_t Size() const { return size_; }
  std::uint32_t Crc() const { return register_ ^ 0xFFFFFFFFu; }

 private:
  std::size_t size_ = 0;
  std::uint32_t register_ = 0xFFFFFFFFu;
};

// The companion of a catalogue whose files hold `index` and `data`, with one extra per slot
// (element s - 1 for slot s; an absent one is written as such). Empty when no slot has an extra
// that can be stored: then no companion belongs beside the catalogue.
Bytes EncodeCompanion(ByteView index, ByteView data, std::span<const ExtraView> extras);
// The same into `out`, whose room is used again (a save keeps it from save to save); left empty
// when no companion belongs beside the catalogue.
void EncodeCompanionInto(ByteView index, ByteView data, std::span<const ExtraView> extras, Bytes& out);
Bytes EncodeCompanion(ByteView index, ByteView data, std::span<const ExtraRef> extras);

// Why a companion was not used.
enum class CompanionOutcome {
  kUsed,
  kForeign,         // written for other .DAT or .IND contents (another save, or another program's)
  kNotCompanion,    // no magic: not a companion file at all
  kUnknownVersion,  // a version this program does not read
  kDamaged,         // cut short, a byte changed, or records that do not fit their counts
};

struct CompanionResult {
  CompanionOutcome outcome = CompanionOutcome::kUsed;
  std::uint32_t version = 0;  // the version found, for kUnknownVersion
};

// Reads a companion against the catalogue files it must belong to (their bytes, as read) and
// the catalogue's slot count; the counts of the catalogue always rule, the companion's are only
// compared with them. Nothing outside the buffers is read, and any input ends in bounded time.
// On kUsed, out holds slotCount extras (absent ones null); otherwise out is left empty. Extras
// already in out are given back first (a reload reuses their room), whatever the outcome.
CompanionResult DecodeCompanion(ByteView companion, ByteView index, ByteView data, int slotCount,
                                std::vector<ExtraRef>& out);
// The same with the .DAT known by its sum alone (as a load reads it, piece by piece).
CompanionResult DecodeCompanion(ByteView companion, ByteView index, const FileSum& data, int slotCount,
                                std::vector<ExtraRef>& out);

// The few words (at most 26 characters) that say why a companion was not used: "it belongs to
// another save", "it is damaged" ...
std::string CompanionRefusal(const CompanionResult& result);

}  // namespace vexa::catalog
