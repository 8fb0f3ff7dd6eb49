// What a catalogue entry's 1988 records cannot hold (the host name, the true size, the full
// modification time, a directory's whole host path, a volume's file-system identity) and its owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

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

// The extra of one slot: at most one EntryExtra, owned by the slot; absent (null) when it is not
// known, as for every entry loaded from the 1988 files alone. Copying a slot copies the extra
// with it and moving a slot moves it, so an entry and its extra never part whichever way slots
// travel, and an emptied slot has none.
class ExtraRef {
 public:
  ExtraRef() = default;
  ExtraRef(std::nullptr_t) {}
  explicit ExtraRef(EntryExtra extra) : extra_(std::make_unique<EntryExtra>(std::move(extra))) {}
  ExtraRef(const ExtraRef& other) : extra_(Clone(other)) {}
  ExtraRef(ExtraRef&&) noexcept = default;
  ExtraRef& operator=(const ExtraRef& other) {
    if (this != &other) extra_ = Clone(other);
    return *this;
  }
  ExtraRef& operator=(ExtraRef&&) noexcept = default;
  ExtraRef& operator=(std::nullptr_t) {
    extra_.reset();
    return *this;
  }
  ~ExtraRef() = default;

  EntryExtra* get() const { return extra_.get(); }
  EntryExtra& operator*() const { return *extra_; }
  EntryExtra* operator->() const { return extra_.get(); }
  explicit operator bool() const { return extra_ != nullptr; }
  friend bool operator==(const ExtraRef& ref, std::nullptr_t) { return ref.extra_ == nullptr; }

 private:
  static std::unique_ptr<EntryExtra> Clone(const ExtraRef& other) {
    return other.extra_ ? std::make_unique<EntryExtra>(*other.extra_) : nullptr;
  }
  std::unique_ptr<EntryExtra> extra_;
};

// The size to show for a file whose 1988 field holds `recorded`: the true size when the field
// was clamped (it holds kLargestRecordedSize and the extra knows more), else the field itself.
std::int64_t ShownSize(std::int32_t recorded, const EntryExtra* extra);

}  // namespace vexa::catalog
