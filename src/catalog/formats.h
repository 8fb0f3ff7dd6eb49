// The catalogue files byte for byte: data (.DAT), index (.IND) and sort state (.SRT), encoded
// from and decoded into memory buffers, with every check a damaged file needs before it is used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/records.h"
#include "catalog/store.h"

namespace vexa::catalog {

// Record sizes of the files. The backups (.DAB, .INB) are former data and index files.
constexpr std::size_t kDataRecordSize = 55;
constexpr std::size_t kIndexRecordSize = 13;
// The classic sort-state record, 8002 bytes: the code, then positions 1..4000.
constexpr std::size_t kSortRecordSize = 2 * (kClassicSlots + 1);

// Extensions, appended to CatalogName.
constexpr std::string_view kDataExtension = ".DAT";
constexpr std::string_view kIndexExtension = ".IND";
constexpr std::string_view kSortExtension = ".SRT";
constexpr std::string_view kDataBackupExtension = ".DAB";
constexpr std::string_view kIndexBackupExtension = ".INB";

// The first byte of every data and index record, as written. Readers never look at it: the
// index header's counts say which record is which.
enum class RecordKind : std::uint8_t {
  kFilePair = 1,   // data: two FileRecs
  kDirectory = 2,  // data: one DirRec
  kComment = 3,    // data: one CommentRec
  kVolume = 1,     // index: one volume run
  kHeader = 3,     // index: the counts
};

// The largest files a sound catalogue of the profile in force has: a loader never needs to read
// more than this.
constexpr std::size_t kMaxIndexBytes = kIndexRecordSize * (1 + kMaxVolumes);
std::size_t MaxDataBytes();

// The sort-state record's size for a catalogue of slotCount slots: 2 + 2 x 4000 while it is
// within the classic limit (so such a catalogue's files are the same in either profile),
// else 2 + 2 x the slot limit of the profile in force.
std::size_t SortStateBytes(int slotCount);

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// A whole catalogue outside the record heap: what the files hold, decoded, or what the store
// holds, taken apart for writing. Slot s (1-based) is element s - 1 of files and dirOf.
struct CatalogImage {
  std::vector<FileRec> files;
  // For each slot, the index in dirs of its directory's record, or -1 (root entries and
  // volume entries have none).
  std::vector<int> dirOf;
  // One per directory chain, in the order of the data file (ascending slot of the chain's
  // directory entry when the writer made it).
  std::vector<DirRec> dirs;
  // In the order of the data file; each names its slot in its `slot` field.
  std::vector<CommentRec> comments;
  // Volume v is element v - 1.
  std::vector<VolumeRun> volumes;
  // What the host gave beyond the records, one per slot like files (absent ones null); empty
  // when no slot has an extra. The 1988 files never hold these: the companion file does.
  std::vector<ExtraRef> extras;

  int SlotCount() const { return static_cast<int>(files.size()); }
  int VolumeCount() const { return static_cast<int>(volumes.size()); }
};

// The counts of the index file's header record.
struct IndexHeader {
  int slotCount = 0;
  int volumeCount = 0;  // the low byte of the stored 16-bit value
  int dirCount = 0;
  int commentCount = 0;
};

// Which file a refusal is about.
enum class CatalogFile { kIndex, kData, kSortState };

// The outcome of a decode. A refused file carries an I/O code of the error table when one
// fits (100 "Disk Read Error": the file is shorter than its header says), else 0, and in both
// cases a short reason of at most 48 characters for the error box.
// A catalogue sound in itself but with more slots than the profile in force allows (a large
// profile's catalogue read in the classic one) carries their number in tooManyEntries.
struct DecodeResult {
  bool ok = true;
  int ioCode = 0;
  CatalogFile file = CatalogFile::kIndex;
  std::string reason;
  int tooManyEntries = 0;
};

// What refuses a catalogue with more entries than the profile allows, after the data file's
// name: "CAT.DAT holds 12000 entries:" and "start Vexa with VEXA_LIMITS=large".
std::string TooManyEntriesText(std::string_view dataFile, int entries);
constexpr std::string_view kTooManyEntriesAdvice = "start Vexa with VEXA_LIMITS=large";

// ---- Records -------------------------------------------------------------------------------

// One file-pair record: kind 1, the first FileRec in bytes 1-27, the second (or zeros when
// there is none, for an odd SlotCount) in bytes 28-54.
std::array<std::uint8_t, kDataRecordSize> EncodeFilePair(const FileRec& first, const FileRec* second);
// A directory record: kind 2, the DirRec in bytes 1-45, zeros after.
std::array<std::uint8_t, kDataRecordSize> EncodeDirectoryRecord(const DirRec& dir);
// A comment record: kind 3, the CommentRec in bytes 1-43, zeros after.
std::array<std::uint8_t, kDataRecordSize> EncodeCommentRecord(const CommentRec& comment);
// The index header: kind 3, SlotCount, VolumeCount (16 bits), SlotCount again, the directory
// and comment record counts, two zero bytes.
std::array<std::uint8_t, kIndexRecordSize> EncodeIndexHeader(const IndexHeader& header);
// A volume record: kind 1, firstSlot, lastSlot, eight zero bytes.
std::array<std::uint8_t, kIndexRecordSize> EncodeVolumeRecord(const VolumeRun& run);

// ---- Whole files ---------------------------------------------------------------------------

// The data file of the image: (SlotCount + 1) div 2 file-pair records, then one directory
// record per element of dirs, then one comment record per element of comments.
Bytes EncodeDataFile(const CatalogImage& image);
// The same into `out`, its bytes replaced and its capacity kept: a buffer used again for each
// save needs no fresh memory (no page faults) for the largest file.
void EncodeDataFileInto(const CatalogImage& image, Bytes& out);
// The index file: the header (with the counts of the image's dirs and comments), then one
// volume record per volume.
Bytes EncodeIndexFile(const CatalogImage& image);
// The same from the counts and the volumes themselves.
Bytes EncodeIndexFile(const IndexHeader& header, std::span<const VolumeRun> volumes);

// A data file written record by record straight into `out`, with no image in between: sized once
// for the counts (only bytes past its old size are zeroed); then one Put for each slot, directory
// and comment place, in any order, writes every byte. Its capacity is kept, as with
// EncodeDataFileInto, which writes an image's records with it.
class DataFileWriter {
 public:
  DataFileWriter(Bytes& out, std::size_t slots, std::size_t dirs, std::size_t comments);

  // Slot index `slot` (from 0) of its file-pair record: the record, or zeros for none (an unused
  // slot). The last of an odd count also zeroes the pair's unused second half.
  void PutFile(std::size_t slot, const FileRec* file) {
    std::uint8_t* at = files_ + slot / 2 * kDataRecordSize;
    if (slot % 2 == 0) at[0] = kFilePairKind;
    std::uint8_t* rec = at + 1 + slot % 2 * sizeof(FileRec);
    if (file != nullptr) {
      std::memcpy(rec, file, sizeof(FileRec));
    } else {
      std::memset(rec, 0, sizeof(FileRec));
    }
    if (slot + 1 == slots_ && slot % 2 == 0) std::memset(rec + sizeof(FileRec), 0, sizeof(FileRec));
  }
  // The directory record at `place` (from 0) among the directory records.
  void PutDirectory(std::size_t place, const DirRec& dir);
  // The comment record at `place` (from 0) among the comment records.
  void PutComment(std::size_t place, const CommentRec& comment);

 private:
  static constexpr std::uint8_t kFilePairKind = static_cast<std::uint8_t>(RecordKind::kFilePair);
  std::uint8_t* files_;
  std::uint8_t* dirs_;
  std::uint8_t* comments_;
  std::size_t slots_;
};

// Reads a catalogue from the bytes of its index and data files into out. Nothing but the two
// buffers is read, and nothing outside them; any input ends in bounded time. Accepted only when
// the result is a sound catalogue: counts within the limits (the profile's slots, 250 volumes, a record
// count no larger than SlotCount), both files long enough for their counts, texts within their
// capacities, volume runs consecutive from slot 1 to SlotCount
// each opened by its volume entry, every FileRec naming its own slot and volume, every chain
// walking from its DirRec's lastSlot through strictly lower slots of one volume to a directory
// entry without meeting another chain, every directory entry reached by its chain, root entries
// linked to earlier root entries of their volume, and comment slots within 1..SlotCount, one
// comment per slot. Kind codes are ignored. An empty index file is the empty catalogue whatever the data file holds.
// On refusal out is left empty.
DecodeResult DecodeCatalog(ByteView index, ByteView data, CatalogImage& out);

// A catalogue whose data file's records were checked where its bytes lie (a load's mapping of
// the file): rows of each kind into those bytes, and what the decode gives besides.
struct StoredCatalog {
  StoredRows<FileRec> files;
  StoredRows<DirRec> dirs;
  StoredRows<CommentRec> comments;
  std::vector<int> dirOf;  // as CatalogImage::dirOf
  std::vector<VolumeRun> volumes;
  int SlotCount() const { return static_cast<int>(files.count); }
};

// DecodeCatalog on the data file's whole bytes, which the records may stay in. When the
// catalogue has entries and passes the one-pass check (OnePassCheck) as it lies, `inPlace` is
// set and `stored` holds rows into `data`, nothing copied; otherwise the bytes are decoded into
// `image` by DecodeCatalog, with its result (a refusal names the same fault).
DecodeResult DecodeCatalogInPlace(ByteView index, std::span<std::uint8_t> data, StoredCatalog& stored,
                                  CatalogImage& image, bool& inPlace);

// The stored records copied out into an image (dirOf and volumes with them).
CatalogImage ImageOfStored(const StoredCatalog& stored);

// What the decoder keeps while it holds each slot against the structure's rules in one forward
// pass as the records come in (CatalogDecoder): a catalogue that passes them all is sound without
// the full checks, which run only on one that does not, to name its first fault exactly.
struct OnePassCheck {
  bool sound = true;      // every slot so far keeps the rules
  int volume = 0;         // the volume whose run holds the newest slot, and that run
  int runFirst = 0;
  int runLast = 0;
  int chains = 0;         // directory entries met: each needs one DirRec
  std::array<bool, kMaxVolumes + 1> rootStarted{};
  std::vector<std::uint8_t> commented;  // slots 0..SlotCount that a comment record named
};

// The same decode with the data file taken in pieces as it is read, so that it need not be held
// whole: made with the index file's bytes and the data file's length, then given the data file's
// bytes in order in pieces of whole records (bytes past the records the index counts are
// ignored), then finished once. The result and `out` are exactly those of DecodeCatalog on the
// whole bytes. The structure is checked in the same pass (OnePassCheck); only a file that fails
// that check is checked again in full (CheckStructureFully), for its reason.
class CatalogDecoder {
 public:
  CatalogDecoder(ByteView index, std::size_t dataSize);
  void Take(ByteView records);
  DecodeResult Finish(CatalogImage& out);

 private:
  IndexHeader header_;
  CatalogImage image_;
  DecodeResult result_;
  OnePassCheck check_;
  bool records_ = false;   // the data file's records are to be decoded
  std::size_t next_ = 0;   // the number of the data file's next record, from 0
};

// The full structure checks of a decoded image, one rule after another, naming the first fault
// (and setting dirOf when sound): what a decode falls back on when the one-pass check fails.
// Tests hold the one-pass check against it.
DecodeResult CheckStructureFully(CatalogImage& image);

// ---- Sort state ----------------------------------------------------------------------------

// The sort-state record of a catalogue of slotCount slots, SortStateBytes(slotCount) long: the
// code of kind (U 0, N 1, D 2, S 3, V 4) in position 0, then the index's positions as they stand
// (zeros past its end).
Bytes EncodeSortState(SortOrder kind, std::span<const std::int16_t> index, int slotCount);

enum class SortStateOutcome {
  kUsed,           // index positions 1..slotCount and kind taken from the file
  kTooShort,       // shorter than SortStateBytes(slotCount): a read error (code 100)
  kNotPermutation  // positions 1..slotCount are not each of 1..slotCount once
};

// Reads the sort-state record. Only on kUsed are index positions 1..slotCount and kind
// written (an unknown code gives kUnsorted with the file's order kept); otherwise neither
// changes. slotCount outside 0..the slot limit (or past the index's end) counts as not a
// permutation.
SortStateOutcome DecodeSortState(ByteView bytes, int slotCount, std::span<std::int16_t> index, SortOrder& kind);

}  // namespace vexa::catalog
