// Encoding and decoding of the companion file on memory buffers: the header that ties it to its
// .DAT and .IND, one record per slot, and the CRC-32 over the whole that shows any damage.
#include "catalog/companion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace vexa::catalog {
namespace {

// Every field of an extra has its place in a record: a field added to EntryExtra must be added
// to the record too (and the version raised), which this size check is here to recall.
static_assert(sizeof(void*) != 8 || sizeof(std::string) != 32 || sizeof(EntryExtra) == 6 * 32 + 24,
              "EntryExtra changed: give the new field its place in the companion record");

constexpr std::uint8_t kAbsent = 0;
constexpr std::uint8_t kPresent = 1;
constexpr std::uint32_t kNanosecondsPerSecond = 1'000'000'000;
// A version number shown in the refusal, which must fit one line of the message box.
constexpr std::uint32_t kLargestVersionShown = 9999;

// ---- CRC-32 (reflected polynomial EDB88320), eight bytes a step -------------------------------

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (std::size_t t = 1; t < 8; ++t) {
    for (std::size_t i = 0; i < 256; ++i) tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFFu];
  }
  return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

// ---- Writing --------------------------------------------------------------------------------

void PutUint(Bytes& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i, value >>= 8) out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
}

void PutText(Bytes& out, const std::string& text) {
  PutUint(out, text.size(), 2);
  out.insert(out.end(), text.begin(), text.end());
}

// The texts of an extra in the order of its record.
std::array<const std::string*, 6> TextsOf(const EntryExtra& extra) {
  return {&extra.hostName, &extra.hostPath, &extra.shortName, &extra.fsUuid, &extra.mountPath, &extra.fsLabel};
}

// Whether a record can hold the extra as it is: every text within its length field, the
// numbers within their ranges. One that cannot is written as absent rather than changed.
bool Storable(const EntryExtra& extra) {
  for (const std::string* text : TextsOf(extra)) {
    if (text->size() > kMaxCompanionText) return false;
  }
  return extra.size >= 0 && extra.mtimeNanoseconds >= 0 &&
         static_cast<std::uint32_t>(extra.mtimeNanoseconds) < kNanosecondsPerSecond;
}

void PutRecord(Bytes& out, const EntryExtra* extra) {
  if (extra == nullptr || !Storable(*extra)) {
    out.push_back(kAbsent);
    return;
  }
  out.push_back(kPresent);
  PutText(out, extra->hostName);
  PutUint(out, static_cast<std::uint64_t>(extra->size), 8);
  PutUint(out, static_cast<std::uint64_t>(extra->mtimeSeconds), 8);
  PutUint(out, static_cast<std::uint32_t>(extra->mtimeNanoseconds), 4);
  PutText(out, extra->hostPath);
  PutText(out, extra->shortName);
  PutText(out, extra->fsUuid);
  PutText(out, extra->mountPath);
  PutText(out, extra->fsLabel);
}

void PutHeader(Bytes& out, ByteView index, ByteView data, std::size_t slots) {
  out.insert(out.end(), kCompanionMagic.begin(), kCompanionMagic.end());
  PutUint(out, kCompanionVersion, 4);
  PutUint(out, data.size(), 4);
  PutUint(out, Crc32(data), 4);
  PutUint(out, index.size(), 4);
  PutUint(out, Crc32(index), 4);
  PutUint(out, slots, 4);
}

// ---- Reading --------------------------------------------------------------------------------

// A cursor over the records; every read checks the bytes left, and a failed read stays failed.
class Reader {
 public:
  explicit Reader(ByteView bytes) : bytes_(bytes) {}

  std::uint64_t Uint(int width) {
    const std::size_t start = at_;
    if (!Take(static_cast<std::size_t>(width))) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = at_; i-- > start;) value = (value << 8) | bytes_[i];
    return value;
  }
  std::string Text() {
    const auto length = static_cast<std::size_t>(Uint(2));
    if (!Take(length)) return {};
    return std::string(reinterpret_cast<const char*>(bytes_.data() + at_ - length), length);
  }
  bool Ok() const { return ok_; }
  bool AtEnd() const { return at_ == bytes_.size(); }
  void Fail() { ok_ = false; }

 private:
  bool Take(std::size_t n) {
    if (!ok_ || n > bytes_.size() - at_) {
      ok_ = false;
      return false;
    }
    at_ += n;
    return true;
  }
  ByteView bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

std::uint32_t Uint32At(ByteView bytes, std::size_t offset) {
  Reader reader(bytes.subspan(offset, 4));
  return static_cast<std::uint32_t>(reader.Uint(4));
}

// One slot's record; a null ref for an absent one. Failures are left in the reader.
ExtraRef ReadRecord(Reader& in) {
  const auto tag = static_cast<std::uint8_t>(in.Uint(1));
  if (tag == kAbsent || !in.Ok()) return nullptr;
  if (tag != kPresent) {
    in.Fail();
    return nullptr;
  }
  EntryExtra extra;
  extra.hostName = in.Text();
  extra.size = static_cast<std::int64_t>(in.Uint(8));
  extra.mtimeSeconds = static_cast<std::int64_t>(in.Uint(8));
  const auto nanoseconds = static_cast<std::uint32_t>(in.Uint(4));
  extra.hostPath = in.Text();
  extra.shortName = in.Text();
  extra.fsUuid = in.Text();
  extra.mountPath = in.Text();
  extra.fsLabel = in.Text();
  if (extra.size < 0 || nanoseconds >= kNanosecondsPerSecond) in.Fail();
  extra.mtimeNanoseconds = static_cast<std::int32_t>(nanoseconds);
  return ExtraRef(std::move(extra));
}

CompanionResult Outcome(CompanionOutcome outcome, std::uint32_t version = 0) { return {outcome, version}; }

// The header's own checks, in the order that names the fault best: what the file is, which
// version, whether it is whole, then whether it belongs to these catalogue files.
CompanionResult CheckHeader(ByteView companion, ByteView index, ByteView data, int slotCount) {
  const std::size_t magicSeen = std::min(companion.size(), kCompanionMagic.size());
  if (!std::equal(companion.begin(), companion.begin() + static_cast<std::ptrdiff_t>(magicSeen), kCompanionMagic.begin())) {
    return Outcome(CompanionOutcome::kNotCompanion);
  }
  if (companion.size() < kCompanionHeaderSize + kCompanionTrailerSize || companion.size() > kMaxCompanionBytes) {
    return Outcome(CompanionOutcome::kDamaged);
  }
  if (const std::uint32_t version = Uint32At(companion, 8); version != kCompanionVersion) {
    return Outcome(CompanionOutcome::kUnknownVersion, version);
  }
  const std::size_t summed = companion.size() - kCompanionTrailerSize;
  if (Crc32(companion.first(summed)) != Uint32At(companion, summed)) return Outcome(CompanionOutcome::kDamaged);
  const bool belongs = Uint32At(companion, 12) == data.size() && Uint32At(companion, 16) == Crc32(data) &&
                       Uint32At(companion, 20) == index.size() && Uint32At(companion, 24) == Crc32(index) &&
                       slotCount >= 0 && Uint32At(companion, 28) == static_cast<std::uint32_t>(slotCount);
  return Outcome(belongs ? CompanionOutcome::kUsed : CompanionOutcome::kForeign);
}

}  // namespace

std::uint32_t Crc32(ByteView bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  const auto& t = kCrcTables;
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t low = crc ^ (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
    crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; --n, ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFFu];
  return crc ^ 0xFFFFFFFFu;
}

Bytes EncodeCompanion(ByteView index, ByteView data, std::span<const ExtraRef> extras) {
  const bool any = std::any_of(extras.begin(), extras.end(), [](const ExtraRef& e) { return e && Storable(*e); });
  if (!any) return {};
  Bytes out;
  out.reserve(kCompanionHeaderSize + kCompanionTrailerSize + 48 * extras.size());
  PutHeader(out, index, data, extras.size());
  for (const ExtraRef& extra : extras) PutRecord(out, extra.get());
  if (out.size() + kCompanionTrailerSize > kMaxCompanionBytes) return {};
  PutUint(out, Crc32(out), 4);
  return out;
}

CompanionResult DecodeCompanion(ByteView companion, ByteView index, ByteView data, int slotCount,
                                std::vector<ExtraRef>& out) {
  out.clear();
  const CompanionResult header = CheckHeader(companion, index, data, slotCount);
  if (header.outcome != CompanionOutcome::kUsed) return header;
  Reader in(companion.subspan(kCompanionHeaderSize, companion.size() - kCompanionHeaderSize - kCompanionTrailerSize));
  std::vector<ExtraRef> extras;
  extras.reserve(static_cast<std::size_t>(slotCount));
  for (int s = 1; s <= slotCount && in.Ok(); ++s) extras.push_back(ReadRecord(in));
  if (!in.Ok() || !in.AtEnd()) return Outcome(CompanionOutcome::kDamaged);
  out = std::move(extras);
  return header;
}

std::string CompanionRefusal(const CompanionResult& result) {
  switch (result.outcome) {
    case CompanionOutcome::kUsed: return {};
    case CompanionOutcome::kForeign: return "it belongs to another save";
    case CompanionOutcome::kNotCompanion: return "it is not a companion file";
    case CompanionOutcome::kUnknownVersion:
      if (result.version > kLargestVersionShown) return "its version is unknown";
      return "version " + std::to_string(result.version) + " is unknown";
    case CompanionOutcome::kDamaged: return "it is damaged";
  }
  return {};
}

}  // namespace vexa::catalog
