// The three catalogue records (FileRec, DirRec, CommentRec) in their stored form, the
// little-endian integer fields they are made of, and the helpers that tell the entry kinds apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "catalog/text_field.h"

namespace vexa::catalog {

// A signed integer of W bytes kept least significant byte first. Being a plain byte array it
// has alignment 1 and the same bytes on every host, so a record built of these fields is its
// own stored form: no packing pragma and no byte swapping anywhere else.
template <typename Int, std::size_t W>
struct LittleEndian {
  static_assert(sizeof(Int) == W);
  std::array<std::uint8_t, W> bytes{};

  constexpr Int get() const {
    std::uint32_t value = 0;
    for (std::size_t i = W; i-- > 0;) value = (value << 8) | bytes[i];
    return static_cast<Int>(value);
  }
  // Keeps the low W bytes of value (two's complement), as a store into the field would.
  constexpr void set(long long value) {
    auto u = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < W; ++i, u >>= 8) bytes[i] = static_cast<std::uint8_t>(u & 0xFFu);
  }

  constexpr operator Int() const { return get(); }  // reads like the integer it holds
  constexpr LittleEndian& operator=(long long value) {
    set(value);
    return *this;
  }
  constexpr LittleEndian& operator+=(long long delta) {
    set(get() + delta);
    return *this;
  }
  constexpr LittleEndian& operator-=(long long delta) {
    set(get() - delta);
    return *this;
  }
};

using Int16 = LittleEndian<std::int16_t, 2>;
using Int32 = LittleEndian<std::int32_t, 4>;

// Capacities of the record texts.
constexpr std::size_t kNameLength = 12;     // "NAME.EXT", or a volume entry's marker and label
constexpr std::size_t kLabelLength = 11;    // volume label
constexpr std::size_t kPathLength = 40;     // directory path below the root
constexpr std::size_t kCommentLength = 40;  // comment text

// One catalogue entry: a file, a directory's own entry, or a volume entry (see EntryKind).
struct FileRec {
  Int16 link;              // slot of the previous member of the same directory chain; 0 for the first
  Int16 slot;              // the slot that holds this record
  Text<kNameLength> name;  // as the directory search reports it, or a marker form (EntryKind)
  Int16 volume;            // volume number 1..250
  Int32 time;              // packed DOS date (high 16 bits) and time (low 16 bits)
  Int32 size;              // bytes; free kilobytes for a volume entry
};

// One directory, shared by every slot of its chain.
struct DirRec {
  Text<kPathLength> path;  // below the root, no drive, no leading backslash; cut to 40
  Int16 number;            // DirCounter when the record was made; stored, never acted on
  Int16 lastSlot;          // the newest member of the chain (its head)
};

// A comment, owned by one slot.
struct CommentRec {
  Text<kCommentLength> text;
  Int16 slot;  // the slot the comment is attached to
};

// The layouts are the stored layouts: prove every width and offset.
static_assert(sizeof(FileRec) == 27 && alignof(FileRec) == 1);
static_assert(offsetof(FileRec, link) == 0 && offsetof(FileRec, slot) == 2 && offsetof(FileRec, name) == 4 &&
              offsetof(FileRec, volume) == 17 && offsetof(FileRec, time) == 19 && offsetof(FileRec, size) == 23);
static_assert(sizeof(DirRec) == 45 && alignof(DirRec) == 1);
static_assert(offsetof(DirRec, path) == 0 && offsetof(DirRec, number) == 41 && offsetof(DirRec, lastSlot) == 43);
static_assert(sizeof(CommentRec) == 43 && alignof(CommentRec) == 1);
static_assert(offsetof(CommentRec, text) == 0 && offsetof(CommentRec, slot) == 41);
static_assert(std::is_trivially_copyable_v<FileRec> && std::is_trivially_copyable_v<DirRec> &&
              std::is_trivially_copyable_v<CommentRec>);

// A record's stored bytes, and a record rebuilt from them (the reader and writer of the
// catalogue files use these and nothing else).
template <typename Rec>
std::array<std::uint8_t, sizeof(Rec)> RecordBytes(const Rec& rec) {
  std::array<std::uint8_t, sizeof(Rec)> bytes{};
  std::memcpy(bytes.data(), &rec, sizeof(Rec));
  return bytes;
}
template <typename Rec>
Rec RecordFromBytes(const std::uint8_t* bytes) {
  Rec rec;
  std::memcpy(&rec, bytes, sizeof(Rec));
  return rec;
}

// Records of one kind where the bytes of a data file hold them (a load's mapping of the file):
// `perStored` of them (1 or 2, as a power of two `1 << shift`) after the kind byte of each
// stored record of `stride` bytes, record i of them at At(i). Being all byte arrays, a record
// is read and written there as it lies.
template <typename Rec>
struct StoredRows {
  std::uint8_t* first = nullptr;  // the kind byte of the stored record holding record 0
  std::size_t count = 0;
  std::size_t stride = 0;
  unsigned shift = 0;

  Rec* At(std::size_t i) const {
    const std::size_t within = i & ((std::size_t{1} << shift) - 1);
    return reinterpret_cast<Rec*>(first + (i >> shift) * stride + 1 + within * sizeof(Rec));
  }
};

// The three kinds of entry, told apart by the first character of the name.
enum class EntryKind { kVolume, kDirectory, kFile };

constexpr char kVolumeMarker = '\x00';     // a volume entry's name: marker + label padded to 11
constexpr char kDirectoryMarker = '\x01';  // a directory entry's name: this one character

// Inline: the load's checks ask it several times for every entry.
inline EntryKind KindOf(const FileRec& rec) {
  if (rec.name.empty()) return EntryKind::kFile;
  const char first = rec.name.view().front();
  return first == kVolumeMarker ? EntryKind::kVolume : first == kDirectoryMarker ? EntryKind::kDirectory : EntryKind::kFile;
}

// The name of a volume entry: the marker followed by the label cut or padded with blanks to 11
// characters (12 in all).
Text<kNameLength> VolumeEntryName(std::string_view label);

// The 11 characters after a volume entry's marker, blanks included ("" for another kind).
std::string VolumeLabelOf(const FileRec& rec);

// The name of a directory entry: the directory marker alone.
Text<kNameLength> DirectoryEntryName();

}  // namespace vexa::catalog
