// What a catalogue entry's 1988 records cannot hold (the host name, the true size, the full
// modification time, a directory's whole host path, a volume's file-system identity) and its owner.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexa::catalog {

// The most a 1988 size field holds; a larger file is recorded with exactly this.
constexpr std::int64_t kLargestRecordedSize = std::numeric_limits<std::int32_t>::max();

// One entry as the host gave it when the entry was read, as a value: what the walk builds and
// an ExtraRef stores (packed). Lives outside the record heap, so the memory estimate and every
// stored byte of the 1988 files are the same with or without it.
// Which fields mean something depends on the entry's kind (told by its FileRec):
struct EntryExtra {
  // File and directory entries.
  std::string hostName;               // the name as the file system gave it, bytes as they are
  std::int64_t size = 0;              // a file's true size in bytes (0 for a directory)
  std::int64_t mtimeSeconds = 0;      // the modification time: seconds since the epoch, UTC
  std::int32_t mtimeNanoseconds = 0;  // and the nanoseconds within that second (0..999,999,999)
  // Directory entries.
  std::string hostPath;   // host names from the volume's root joined by "/" ("Documents/Letters")
  std::string shortName;  // the directory's own 8.3 name, which its 40-character path may have lost
  // Volume entries.
  std::string fsUuid;     // the file system's UUID; empty when the volume's root was no mount point
  std::string mountPath;  // the host directory the volume was read from, mounted there at the time
  std::string fsLabel;    // the label as the file system gave it (bytes); empty when it had none

  friend bool operator==(const EntryExtra&, const EntryExtra&) = default;
};

// The texts of an extra in their stored order (the companion's flag bits 1-6 follow it).
enum class ExtraText : std::uint8_t { kHostName, kHostPath, kShortName, kFsUuid, kMountPath, kFsLabel };
constexpr std::size_t kExtraTextCount = 6;

namespace detail {

// The numbers of one stored extra; its texts lie at textAt in the pool's arena as one segment:
// a flags byte (bit 0 set; bit 1 + t when text t is not empty; bit 7 when a text is longer than
// kLongestStorableText), then each non-empty text as its length (LEB128 varint) and its bytes.
// Beside the flags those are the bytes of a companion record's texts, so a save copies them.
struct PackedExtra {
  std::int64_t size = 0;
  std::int64_t mtimeSeconds = 0;
  std::uint32_t textAt = 0;  // kFreePlace while the place is free
  std::int32_t mtimeNanoseconds = 0;
};

constexpr std::uint32_t kFreePlace = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint8_t kSegmentPresent = 0x01;
constexpr std::uint8_t kSegmentTooLong = 0x80;
// The longest text the flags byte lets a save copy as it is (the companion's limit).
constexpr std::size_t kLongestStorableText = 0xFFFF;

// The pool's byte arena: one block of the C heap, grown and shrunk by realloc (in place where the
// heap can) and never zero-filled; the bytes between its size and its capacity are room the pool
// may write before taking them in. Named as std::vector's members, whose part it plays.
class ByteArena {
 public:
  ByteArena() = default;
  ByteArena(const ByteArena&) = delete;
  ByteArena& operator=(const ByteArena&) = delete;
  ~ByteArena() { std::free(data_); }

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  void reserve(std::size_t bytes) {
    if (bytes <= capacity_) return;
    if (size_ == 0) Reallocate(0);  // nothing to keep: a new block, not a copy of dead bytes
    Reallocate(bytes);
  }
  void resize(std::size_t bytes) {  // the bytes beyond the old size are left as they were
    reserve(bytes);
    size_ = bytes;
  }
  void clear() { size_ = 0; }
  void shrink_to_fit() { Reallocate(size_); }

 private:
  void Reallocate(std::size_t bytes);

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Where every slot's extra lives: a vector of PackedExtras (their places, reused from a free
// list) and one byte arena holding all their texts. Given-back segments are dead bytes; the
// arena is compacted (live segments moved down, places unchanged) when an extra is made while
// the dead bytes are at least kCompactionFloor and more than the live ones, and emptied when no
// extra is left, so deletes and updates never leave it more than twice its live bytes plus the
// floor. Made once and never torn down, so no order of destruction at exit can reach it after
// it is gone.
class ExtraPool {
 public:
  static constexpr std::size_t kCompactionFloor = 4096;

  std::uint32_t Take(const EntryExtra& extra);  // a new place holding extra
  std::uint32_t Copy(std::uint32_t place);      // a new place holding what place holds
  // A new place holding a file's extra as the walk finds it, its host name its only text: what
  // Take gives for that extra, with no value between.
  std::uint32_t TakeFile(const PackedExtra& numbers, std::string_view hostName);
  // `bytes` of room at the arena's end, good until an extra is made or the room asked again: a
  // load reads the companion there, and its records are decoded over it in place.
  std::uint8_t* Room(std::size_t bytes);
  // A batch of new extras whose segments are written in place, as a load reads them: room for
  // `extras` places and `bytes` segment bytes from the pointer returned (the same as Room's when
  // it holds no more), the segments written one after another, each given its place by
  // PlaceInBatch once whole; CloseBatch takes in the bytes up to `end`. No other extra is made
  // while the batch is open.
  std::uint8_t* OpenBatch(std::size_t extras, std::size_t bytes);
  // The numbers come one by one and are stored one by one (a whole PackedExtra copied from
  // where its fields were just written would wait for them).
  std::uint32_t PlaceInBatch(std::int64_t size, std::int64_t mtimeSeconds, std::int32_t mtimeNanoseconds,
                             const std::uint8_t* segment) {
    const auto textAt = static_cast<std::uint32_t>(segment - arena_.data());
    if (!free_.empty()) return NewPlace(PackedExtra{size, mtimeSeconds, textAt, mtimeNanoseconds});
    ++live_;  // a load's usual case: no free place, room for the new one reserved
    PackedExtra& stored = records_.emplace_back();
    stored.size = size;
    stored.mtimeSeconds = mtimeSeconds;
    stored.textAt = textAt;
    stored.mtimeNanoseconds = mtimeNanoseconds;
    return static_cast<std::uint32_t>(records_.size() - 1);
  }
  void CloseBatch(const std::uint8_t* end);
  void Give(std::uint32_t place);  // the place is free again, its segment dead
  // Room for `extras` more extras with `textBytes` more segment bytes, allocated once.
  void Reserve(std::size_t extras, std::size_t textBytes);
  void Clear();                    // every place free at once, the room kept (no extra is left)
  void ShrinkToFit();  // gives back the arena room beyond what is in it

  const PackedExtra& At(std::uint32_t place) const { return records_[place]; }
  const std::uint8_t* Segment(std::uint32_t place) const { return arena_.data() + records_[place].textAt; }

  std::size_t CapacityBytes() const;  // the places, the free list and the arena
  std::size_t ArenaBytes() const { return arena_.size(); }
  std::size_t DeadBytes() const { return dead_; }
  std::size_t LiveCount() const { return live_; }

 private:
  std::uint32_t NewPlace(const PackedExtra& numbers);
  // A new place holding the numbers and a segment of the texts (empty ones left out).
  std::uint32_t TakeTexts(PackedExtra numbers, const std::array<std::string_view, kExtraTextCount>& texts);
  // Room at the arena's end for `bytes` more (its capacity), compacting first when the dead
  // bytes call for it; then Grow makes them part of it, to be written.
  void MakeRoom(std::size_t bytes);
  std::uint8_t* Grow(std::size_t bytes);
  void Compact();

  std::vector<PackedExtra> records_;
  std::vector<std::uint32_t> free_;
  ByteArena arena_;
  std::size_t dead_ = 0;  // arena bytes of places given back
  std::size_t live_ = 0;  // places in use
};

inline ExtraPool& Extras() {
  static ExtraPool* const pool = new ExtraPool;  // never deleted: slots may give places back at exit
  return *pool;
}

// LEB128 varints as segments and companion records hold them: seven bits a byte, low bits
// first, the high bit saying that more follow, in their fewest bytes.
inline std::size_t VarintSize(std::uint64_t value) {
  return static_cast<std::size_t>(70 - std::countl_zero(value | 1)) / 7;
}
// Writes value at `at`; where the next byte goes.
inline std::uint8_t* PutVarint(std::uint8_t* at, std::uint64_t value) {
  for (; value >= 0x80; value >>= 7) *at++ = static_cast<std::uint8_t>((value & 0x7Fu) | 0x80u);
  *at++ = static_cast<std::uint8_t>(value);
  return at;
}
// Reads a varint this program wrote (so whole and in range), `at` moved past it.
inline std::uint64_t GetVarint(const std::uint8_t*& at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t b = *at++;
    value |= static_cast<std::uint64_t>(b & 0x7Fu) << shift;
    if ((b & 0x80u) == 0) return value;
  }
}

// The bytes of the segment at p (its flags byte, texts and their lengths).
inline std::size_t SegmentSize(const std::uint8_t* p) {
  const std::uint8_t* at = p + 1;
  // Each flagged text (bits 1-6) in turn, lengths mostly of one byte.
  for (unsigned rest = (p[0] >> 1) & 0x3Fu; rest != 0; rest &= rest - 1) {
    const std::uint64_t length = *at < 0x80u ? *at++ : GetVarint(at);
    at += length;
  }
  return static_cast<std::size_t>(at - p);
}

}  // namespace detail

// A look at one stored extra, or none (null). Reading it reads the pool: texts are views into
// its arena, good until the next extra is made (an extra given back leaves them where they are).
class ExtraView {
 public:
  constexpr ExtraView() = default;
  constexpr ExtraView(std::nullptr_t) {}
  static constexpr ExtraView AtPlace(std::uint32_t place) {
    ExtraView view;
    view.place_ = place;
    return view;
  }

  explicit operator bool() const { return place_ != detail::kFreePlace; }
  // Equal when both are null or both hold the same extra (as string_views compare their texts).
  friend bool operator==(ExtraView a, ExtraView b);
  friend bool operator==(ExtraView view, std::nullptr_t) { return !view; }
  const ExtraView* operator->() const { return this; }  // so view-> reads as ref-> does
  std::uint32_t place() const { return place_; }  // where it lives in the pool (two refs never share one)

  std::string_view Text(ExtraText which) const;
  std::string_view hostName() const { return Text(ExtraText::kHostName); }
  std::string_view hostPath() const { return Text(ExtraText::kHostPath); }
  std::string_view shortName() const { return Text(ExtraText::kShortName); }
  std::string_view fsUuid() const { return Text(ExtraText::kFsUuid); }
  std::string_view mountPath() const { return Text(ExtraText::kMountPath); }
  std::string_view fsLabel() const { return Text(ExtraText::kFsLabel); }
  std::int64_t size() const { return detail::Extras().At(place_).size; }
  std::int64_t mtimeSeconds() const { return detail::Extras().At(place_).mtimeSeconds; }
  std::int32_t mtimeNanoseconds() const { return detail::Extras().At(place_).mtimeNanoseconds; }
  const std::uint8_t* Segment() const { return detail::Extras().Segment(place_); }

  EntryExtra Value() const;  // the extra as a value (tests compare with it)
  friend bool operator==(ExtraView view, const EntryExtra& extra) { return view && view.Value() == extra; }

 private:
  std::uint32_t place_ = detail::kFreePlace;
};

// The extra of one slot: at most one stored extra, owned by the slot; absent (null) when it is
// not known, as for every entry loaded from the 1988 files alone. Copying a slot copies the
// extra with it and moving a slot moves it, so an entry and its extra never part whichever way
// slots travel, and an emptied slot has none. The extra itself lives in the pool of extras; the
// ref is its place there. To change an extra, assign the ref a new one.
class ExtraRef {
 public:
  ExtraRef() = default;
  ExtraRef(std::nullptr_t) {}
  explicit ExtraRef(const EntryExtra& extra) : view_(ExtraView::AtPlace(detail::Extras().Take(extra))) {}
  static ExtraRef Adopt(std::uint32_t place) {  // owns a place the pool has just handed out
    ExtraRef ref;
    ref.view_ = ExtraView::AtPlace(place);
    return ref;
  }
  ExtraRef(const ExtraRef& other) : view_(Clone(other)) {}
  ExtraRef(ExtraRef&& other) noexcept : view_(std::exchange(other.view_, nullptr)) {}
  ExtraRef& operator=(const ExtraRef& other) {
    if (this != &other) {
      const ExtraView copy = Clone(other);
      Reset();
      view_ = copy;
    }
    return *this;
  }
  ExtraRef& operator=(ExtraRef&& other) noexcept {
    if (this != &other) {
      Reset();
      view_ = std::exchange(other.view_, nullptr);
    }
    return *this;
  }
  ExtraRef& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }
  ~ExtraRef() { Reset(); }

  // Gives back every extra of refs and empties it: at once when they are all the pool holds (as
  // when a load replaces the catalogue's extras), else one by one.
  friend void ReleaseExtras(std::vector<ExtraRef>& refs);

  ExtraView get() const { return view_; }
  ExtraView operator*() const { return view_; }
  ExtraView operator->() const { return view_; }
  explicit operator bool() const { return static_cast<bool>(view_); }
  friend bool operator==(const ExtraRef& ref, std::nullptr_t) { return !ref.view_; }

 private:
  static ExtraView Clone(const ExtraRef& other) {
    return other.view_ ? ExtraView::AtPlace(detail::Extras().Copy(other.view_.place())) : nullptr;
  }
  void Reset() {
    if (view_) detail::Extras().Give(view_.place());
    view_ = nullptr;
  }
  ExtraView view_;
};

// The extra of a file entry as the walk finds it (its host name, true size and modification
// time; no other text), made straight in the pool: the same as ExtraRef(EntryExtra) of those.
ExtraRef FileExtra(std::string_view hostName, std::int64_t size, std::int64_t mtimeSeconds,
                   std::int32_t mtimeNanoseconds);
void ReleaseExtras(std::vector<ExtraRef>& refs);

// The size to show for a file whose 1988 field holds `recorded`: the true size when the field
// was clamped (it holds kLargestRecordedSize and the extra knows more), else the field itself.
std::int64_t ShownSize(std::int32_t recorded, ExtraView extra);

}  // namespace vexa::catalog
