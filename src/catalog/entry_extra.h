// What a catalogue entry's 1988 records cannot hold (the host name, the true size, the full
// modification time, a directory's whole host path, a volume's file-system identity) and its owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vexa::catalog {

// The most a 1988 size field holds; a larger file is recorded with exactly this.
constexpr std::int64_t kLargestRecordedSize = std::numeric_limits<std::int32_t>::max();

// One entry as the host gave it when the entry was read. Lives outside the record heap, so the
// memory estimate and every stored byte of the 1988 files are the same with or without it.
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

namespace detail {

// Where every slot's extra lives: chunks of 256 EntryExtras that never move (so a pointer to one
// stays good while it is held) and a list of the places given back, whose texts keep their room
// for the next extra put there. Made once and never torn down, so no order of destruction at
// exit can reach it after it is gone.
class ExtraPool {
 public:
  std::uint32_t Take(EntryExtra&& extra);  // a place holding extra
  void Give(std::uint32_t place);          // the place is free again
  EntryExtra& At(std::uint32_t place) const { return chunks_[place >> kChunkShift][place & kChunkMask]; }
  std::size_t CapacityBytes() const;       // the chunks and the list, texts not included

 private:
  static constexpr std::uint32_t kChunkShift = 8;
  static constexpr std::uint32_t kChunkMask = (1u << kChunkShift) - 1;
  std::vector<std::unique_ptr<EntryExtra[]>> chunks_;
  std::uint32_t used_ = 0;  // places handed out at least once
  std::vector<std::uint32_t> free_;
};

ExtraPool& Extras();

}  // namespace detail

// The extra of one slot: at most one EntryExtra, owned by the slot; absent (null) when it is not
// known, as for every entry loaded from the 1988 files alone. Copying a slot copies the extra
// with it and moving a slot moves it, so an entry and its extra never part whichever way slots
// travel, and an emptied slot has none. The extra itself lives in the pool of extras; the ref is
// its place there.
class ExtraRef {
 public:
  ExtraRef() = default;
  ExtraRef(std::nullptr_t) {}
  explicit ExtraRef(EntryExtra extra) : code_(detail::Extras().Take(std::move(extra)) + 1) {}
  ExtraRef(const ExtraRef& other) : code_(Clone(other)) {}
  ExtraRef(ExtraRef&& other) noexcept : code_(std::exchange(other.code_, 0)) {}
  ExtraRef& operator=(const ExtraRef& other) {
    if (this == &other) return *this;
    if (code_ != 0 && other.code_ != 0) {
      **this = *other;  // the place it has takes the copy
    } else {
      Reset();
      code_ = Clone(other);
    }
    return *this;
  }
  ExtraRef& operator=(ExtraRef&& other) noexcept {
    if (this != &other) {
      Reset();
      code_ = std::exchange(other.code_, 0);
    }
    return *this;
  }
  ExtraRef& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }
  ~ExtraRef() { Reset(); }

  EntryExtra* get() const { return code_ == 0 ? nullptr : &detail::Extras().At(code_ - 1); }
  EntryExtra& operator*() const { return *get(); }
  EntryExtra* operator->() const { return get(); }
  explicit operator bool() const { return code_ != 0; }
  friend bool operator==(const ExtraRef& ref, std::nullptr_t) { return ref.code_ == 0; }

 private:
  static std::uint32_t Clone(const ExtraRef& other) {
    return other.code_ == 0 ? 0 : detail::Extras().Take(EntryExtra(*other)) + 1;
  }
  void Reset() {
    if (code_ != 0) detail::Extras().Give(code_ - 1);
    code_ = 0;
  }
  std::uint32_t code_ = 0;  // place + 1; 0 = absent
};

// The size to show for a file whose 1988 field holds `recorded`: the true size when the field
// was clamped (it holds kLargestRecordedSize and the extra knows more), else the field itself.
std::int64_t ShownSize(std::int32_t recorded, const EntryExtra* extra);

}  // namespace vexa::catalog
