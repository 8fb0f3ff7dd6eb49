// The pool the slots' extras live in (packed numbers, one arena for their texts, compacted as
// texts die), and the sizes shown for entries whose extra knows more than their 1988 records.
#include "catalog/entry_extra.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace vexa::catalog {

namespace detail {

// Two 8-byte and two 4-byte fields leave no padding, so 8 + 8 + 4 + 4 is exact; a new field, or an
// order that lets padding in, grows every record.
static_assert(sizeof(PackedExtra) == 24, "an extra's numbers are 24 bytes: the memory per entry counts on it");

// Leaves size_ alone, so a caller passes at least size_ bytes. Zero is handled apart because
// realloc may answer it with null, which would read as a failure. When realloc fails the old block
// is still owned and data_ still points to it.
void ByteArena::Reallocate(std::size_t bytes) {
  if (bytes == capacity_) return;
  if (bytes == 0) {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    return;
  }
  void* moved = std::realloc(data_, bytes);
  if (moved == nullptr) throw std::bad_alloc();
  data_ = static_cast<std::uint8_t*>(moved);
  capacity_ = bytes;
}

namespace {

// The order must be that of ExtraText: the index here becomes the text's flag bit and its position
// in the segment.
std::array<const std::string*, kExtraTextCount> TextsOf(const EntryExtra& extra) {
  return {&extra.hostName, &extra.hostPath, &extra.shortName, &extra.fsUuid, &extra.mountPath, &extra.fsLabel};
}

PackedExtra NumbersOf(const EntryExtra& extra) {
  return PackedExtra{extra.size, extra.mtimeSeconds, 0, extra.mtimeNanoseconds};
}

}  // namespace

// numbers.textAt must already be set, since Compact takes each record whose textAt is not
// kFreePlace for a live one.
std::uint32_t ExtraPool::NewPlace(const PackedExtra& numbers) {
  ++live_;
  if (!free_.empty()) {
    const std::uint32_t place = free_.back();
    free_.pop_back();
    records_[place] = numbers;
    return place;
  }
  records_.push_back(numbers);
  return static_cast<std::uint32_t>(records_.size() - 1);
}

// With an arena of 9000 bytes, 5000 dead ones outnumber the 4000 live and compact it; in one of
// 12000 they do not. The size is read after that, because Compact lowers it. Doubling the capacity
// keeps repeated small additions from reallocating each time.
void ExtraPool::MakeRoom(std::size_t bytes) {
  if (dead_ >= kCompactionFloor && dead_ > arena_.size() - dead_) Compact();
  const std::size_t size = arena_.size();
  if (arena_.capacity() - size < bytes) arena_.reserve(std::max(arena_.capacity() * 2, size + bytes));
}

std::uint8_t* ExtraPool::Grow(std::size_t bytes) {
  MakeRoom(bytes);
  const std::size_t at = arena_.size();
  arena_.resize(at + bytes);
  return arena_.data() + at;
}

// Moves every live segment down over the dead ones, in arena order; the places stay.
void ExtraPool::Compact() {
  std::vector<std::uint32_t> order;
  order.reserve(live_);
  for (std::uint32_t place = 0; place < records_.size(); ++place) {
    if (records_[place].textAt != kFreePlace) order.push_back(place);
  }
  // Reused places are not in arena order. Sorted by textAt, each segment moves down or stays, and
  // never lands on a live one not yet moved.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return records_[a].textAt < records_[b].textAt; });
  std::size_t to = 0;
  for (const std::uint32_t place : order) {
    const std::size_t from = records_[place].textAt;
    const std::size_t size = SegmentSize(arena_.data() + from);
    // A segment may overlap its own new position (20 bytes moving from 10 to 0), which memcpy does
    // not allow.
    std::memmove(arena_.data() + to, arena_.data() + from, size);
    records_[place].textAt = static_cast<std::uint32_t>(to);
    to += size;
  }
  arena_.resize(to);
  dead_ = 0;
}

// Measures first and writes second, so the arena grows once and the write pointer stays good. A
// lone host name "README" gives flags 0x03 and 1 + 1 + 6 = 8 bytes. The texts must not be views
// into this arena, as Grow may move it.
std::uint32_t ExtraPool::TakeTexts(PackedExtra numbers, const std::array<std::string_view, kExtraTextCount>& texts) {
  std::uint8_t flags = kSegmentPresent;
  std::size_t bytes = 1;
  for (std::size_t t = 0; t < kExtraTextCount; ++t) {
    const std::size_t length = texts[t].size();
    if (length == 0) continue;
    flags |= static_cast<std::uint8_t>(2u << t);
    if (length > kLongestStorableText) flags |= kSegmentTooLong;
    bytes += VarintSize(length) + length;
  }
  std::uint8_t* at = Grow(bytes);
  *at++ = flags;
  for (const std::string_view text : texts) {
    if (text.empty()) continue;
    at = PutVarint(at, text.size());
    std::memcpy(at, text.data(), text.size());
    at += text.size();
  }
  // The write pointer has moved past the segment, so its start is counted back from the arena's
  // new end.
  numbers.textAt = static_cast<std::uint32_t>(arena_.size() - bytes);
  return NewPlace(numbers);
}

std::uint32_t ExtraPool::Take(const EntryExtra& extra) {
  std::array<std::string_view, kExtraTextCount> texts;
  const auto held = TextsOf(extra);
  for (std::size_t t = 0; t < kExtraTextCount; ++t) texts[t] = *held[t];
  return TakeTexts(NumbersOf(extra), texts);
}

std::uint32_t ExtraPool::Copy(std::uint32_t place) {
  const std::size_t bytes = SegmentSize(Segment(place));
  std::uint8_t* at = Grow(bytes);  // may move the arena and compact it: the source is found after
  std::memcpy(at, Segment(place), bytes);
  // A copy by value, so that giving it the new textAt leaves the source's record as it is.
  PackedExtra numbers = records_[place];
  numbers.textAt = static_cast<std::uint32_t>(arena_.size() - bytes);
  return NewPlace(numbers);
}

std::uint8_t* ExtraPool::Room(std::size_t bytes) {
  arena_.reserve(arena_.size() + bytes);
  return arena_.data() + arena_.size();
}

std::uint32_t ExtraPool::TakeFile(const PackedExtra& numbers, std::string_view hostName) {
  std::array<std::string_view, kExtraTextCount> texts;
  texts[static_cast<std::size_t>(ExtraText::kHostName)] = hostName;
  return TakeTexts(numbers, texts);
}

std::uint8_t* ExtraPool::OpenBatch(std::size_t extras, std::size_t bytes) {
  // Free places are filled before new ones are added, so for 100 extras and 30 free places only 70
  // more records are reserved.
  if (free_.size() < extras) records_.reserve(records_.size() + extras - free_.size());
  // Must come before Room: compacting later would move segments under the pointer handed out and
  // the offsets taken from it.
  MakeRoom(0);  // compacts first when the dead bytes call for it
  return Room(bytes);
}

void ExtraPool::CloseBatch(const std::uint8_t* end) { arena_.resize(static_cast<std::size_t>(end - arena_.data())); }

void ExtraPool::Give(std::uint32_t place) {
  // The segment is found through textAt, so it is measured before the next line overwrites that.
  dead_ += SegmentSize(Segment(place));
  records_[place].textAt = kFreePlace;
  free_.push_back(place);
  if (--live_ == 0) Clear();  // nothing left to keep: start again from the bottom
}

void ExtraPool::Clear() {
  records_.clear();
  free_.clear();
  arena_.clear();
  dead_ = 0;
  live_ = 0;
}

void ExtraPool::Reserve(std::size_t extras, std::size_t textBytes) {
  if (free_.size() < extras) records_.reserve(records_.size() + extras - free_.size());
  arena_.reserve(arena_.size() + textBytes);
}

void ExtraPool::ShrinkToFit() {
  // Spare room of up to a sixteenth of the contents is kept, sparing a realloc for little gain; an
  // empty arena gives back its whole block.
  if (arena_.capacity() - arena_.size() > arena_.size() / 16) arena_.shrink_to_fit();
}

std::size_t ExtraPool::CapacityBytes() const {
  return records_.capacity() * sizeof(PackedExtra) + free_.capacity() * sizeof(std::uint32_t) + arena_.capacity();
}

}  // namespace detail

// The view must not be null. Texts before the wanted one are stepped over by their lengths: with
// flags 0x0B (host name and short name), kShortName skips the host name, finds no host path and
// returns the third text. An absent text gives an empty view.
std::string_view ExtraView::Text(ExtraText which) const {
  const std::uint8_t* at = Segment();
  const std::uint8_t flags = *at++;
  const auto wanted = static_cast<std::size_t>(which);
  for (std::size_t t = 0; t <= wanted; ++t) {
    if ((flags & (2u << t)) == 0) continue;
    const auto length = static_cast<std::size_t>(detail::GetVarint(at));
    if (t == wanted) return {reinterpret_cast<const char*>(at), length};
    at += length;
  }
  return {};
}

EntryExtra ExtraView::Value() const {
  EntryExtra extra;
  extra.hostName = hostName();
  extra.size = size();
  extra.mtimeSeconds = mtimeSeconds();
  extra.mtimeNanoseconds = mtimeNanoseconds();
  extra.hostPath = hostPath();
  extra.shortName = shortName();
  extra.fsUuid = fsUuid();
  extra.mountPath = mountPath();
  extra.fsLabel = fsLabel();
  return extra;
}

bool operator==(ExtraView a, ExtraView b) {
  if (!a || !b) return !a && !b;
  if (a.place_ == b.place_) return true;
  const std::uint8_t* sa = a.Segment();
  const std::uint8_t* sb = b.Segment();
  const std::size_t size = detail::SegmentSize(sa);
  const detail::PackedExtra& na = detail::Extras().At(a.place_);
  const detail::PackedExtra& nb = detail::Extras().At(b.place_);
  // Comparing the segments' bytes is enough because texts have a fixed order, empty ones are left
  // out and lengths take their fewest bytes. textAt is not compared, as it differs between equal
  // extras. The sizes are compared first so that memcmp stays within both segments.
  return na.size == nb.size && na.mtimeSeconds == nb.mtimeSeconds && na.mtimeNanoseconds == nb.mtimeNanoseconds &&
         size == detail::SegmentSize(sb) && std::memcmp(sa, sb, size) == 0;
}

ExtraRef FileExtra(std::string_view hostName, std::int64_t size, std::int64_t mtimeSeconds,
                   std::int32_t mtimeNanoseconds) {
  const detail::PackedExtra numbers{size, mtimeSeconds, 0, mtimeNanoseconds};
  return ExtraRef::Adopt(detail::Extras().TakeFile(numbers, hostName));
}

void ReleaseExtras(std::vector<ExtraRef>& refs) {
  detail::ExtraPool& pool = detail::Extras();
  if (pool.LiveCount() == 0) {  // a catalogue of the 1988 files alone: nothing to give back
    refs.clear();
    return;
  }
  const auto held = static_cast<std::size_t>(
      std::count_if(refs.begin(), refs.end(), [](const ExtraRef& ref) { return static_cast<bool>(ref); }));
  // No two refs share a place, so equal counts mean that refs owns every live extra.
  if (held > 0 && held == pool.LiveCount()) {
    // Emptied before the pool is cleared; otherwise the destructors run by refs.clear() would give
    // back places that no longer exist.
    for (ExtraRef& ref : refs) ref.view_ = nullptr;
    pool.Clear();
  }
  refs.clear();
}

std::int64_t ShownSize(std::int32_t recorded, ExtraView extra) {
  // The null test comes first, since size() on a null view would index the records with
  // kFreePlace. A recorded 2,147,483,647 with a true size of 3,000,000,000 shows the latter; a
  // recorded 500 stays 500 whatever the extra holds.
  if (extra && recorded == kLargestRecordedSize && extra.size() > kLargestRecordedSize) return extra.size();
  return recorded;
}

}  // namespace vexa::catalog
