// Encoding and decoding of the companion file on memory buffers: the header that ties it to its
// .DAT and .IND, one compact record per slot, and the CRC-32 over the whole that shows any damage.
#include "catalog/companion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/cpu_features.h"

namespace vexa::catalog {
namespace {

// Every field of an extra has its place in a record: a field added to EntryExtra must be added
// to the record too (and the version raised), which this size check is here to recall.
static_assert(sizeof(void*) != 8 || sizeof(std::string) != 32 || sizeof(EntryExtra) == 6 * 32 + 24,
              "EntryExtra changed: give the new field its place in the companion record");

constexpr std::uint8_t kPresent = 0x01;    // flag bit 0: the slot has an extra (a zero byte: none)
constexpr std::uint8_t kReserved = 0x80;   // flag bit 7: never set in version 1
constexpr std::size_t kTextCount = kExtraTextCount;  // flag bits 1-6: which texts follow (the non-empty ones)
constexpr std::size_t kLongestVarint = 10;  // 64 bits, seven a byte
constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
// A version number shown in the refusal, which must fit one line of the message box.
constexpr std::uint32_t kLargestVersionShown = 9999;

// ---- CRC-32 (reflected polynomial EDB88320), sixteen bytes a step -----------------------------

constexpr std::size_t kCrcStep = 16;
using CrcTables = std::array<std::array<std::uint32_t, 256>, kCrcStep>;

// Table t gives the CRC of a byte followed by t zero bytes, so sixteen bytes fold in at once.
constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (std::size_t t = 1; t < kCrcStep; ++t) {
    for (std::size_t i = 0; i < 256; ++i) tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFFu];
  }
  return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The CRC register after the bytes, sixteen at a time from the tables.
std::uint32_t CrcByTables(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
  const auto& t = kCrcTables;
  for (; n >= kCrcStep; n -= kCrcStep, p += kCrcStep) {
    const std::uint32_t a = crc ^ Le32(p);
    const std::uint32_t b = Le32(p + 4);
    const std::uint32_t c = Le32(p + 8);
    const std::uint32_t d = Le32(p + 12);
    crc = t[15][a & 0xFFu] ^ t[14][(a >> 8) & 0xFFu] ^ t[13][(a >> 16) & 0xFFu] ^ t[12][a >> 24] ^
          t[11][b & 0xFFu] ^ t[10][(b >> 8) & 0xFFu] ^ t[9][(b >> 16) & 0xFFu] ^ t[8][b >> 24] ^
          t[7][c & 0xFFu] ^ t[6][(c >> 8) & 0xFFu] ^ t[5][(c >> 16) & 0xFFu] ^ t[4][c >> 24] ^
          t[3][d & 0xFFu] ^ t[2][(d >> 8) & 0xFFu] ^ t[1][(d >> 16) & 0xFFu] ^ t[0][d >> 24];
  }
  for (; n > 0; --n, ++p) crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFFu];
  return crc;
}

#if defined(__x86_64__)
// On processors with carry-less multiplication, blocks of 64 bytes are folded into four 128-bit
// lanes, the lanes into one, and the remainder reduced to the 32-bit register (Barrett): the
// same register as the tables give, several times faster. The constants are x^k mod P for the
// fold distances, P itself and its Barrett quotient, all bit-reflected.
constexpr std::uint64_t kFold512Low = 0x154442bd4, kFold512High = 0x1c6e41596;
constexpr std::uint64_t kFold128Low = 0x1751997d0, kFold128High = 0x0ccaa009e;
constexpr std::uint64_t kFold64 = 0x163cd6124;
constexpr std::uint64_t kPolynomial = 0x1db710641, kBarrett = 0x1f7011641;

__attribute__((target("pclmul,sse4.1"))) __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

__attribute__((target("pclmul,sse4.1"))) __m128i Load128(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The 32-bit register from the last 128-bit lane: 128 bits to 64, then to 32, then Barrett.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t ReduceLane(__m128i x) {
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, by128, 0x10), _mm_srli_si128(x, 8));
  const __m128i by64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), by64, 0x00), _mm_srli_si128(x, 4));
  const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kBarrett), static_cast<long long>(kPolynomial));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
  return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(t, x), 1));
}

// Lane x with the n bytes after it (n a multiple of 16) folded in, reduced to the register.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t FoldTail(__m128i x, const std::uint8_t* p, std::size_t n) {
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  for (; n >= 16; p += 16, n -= 16) x = Fold(x, by128, Load128(p));
  return ReduceLane(x);
}

// The register after n bytes, n a multiple of 16 and at least 64.
__attribute__((target("pclmul,sse4.1"))) std::uint32_t CrcByFolding(std::uint32_t crc, const std::uint8_t* p,
                                                                     std::size_t n) {
  __m128i lanes[4];
  for (int i = 0; i < 4; ++i) lanes[i] = Load128(p + 16 * i);
  lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(crc)));
  const __m128i by512 = _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
  for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
    for (int i = 0; i < 4; ++i) lanes[i] = Fold(lanes[i], by512, Load128(p + 16 * i));
  }
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  __m128i x = lanes[0];
  for (int i = 1; i < 4; ++i) x = Fold(x, by128, lanes[i]);
  return FoldTail(x, p, n);
}

bool CanFold() { return platform::CpuCanFold(); }

// With 512-bit carry-less multiplication the same folding takes 256 bytes a step, in sixteen
// 128-bit lanes of four registers; the lanes are then folded into one as above. The constants
// are x^2080 and x^2016 mod P (bit-reflected), for the fold distance of 2048 bits.
constexpr std::uint64_t kFold2048Low = 0x11542778a, kFold2048High = 0x1322d1430;
constexpr std::size_t kWideStep = 256;

// The sixteen 128-bit lanes of four registers folded into one, in their order. The lanes go
// through memory (once a sum), which keeps out the lane extraction whose header trips the
// compiler's uninitialised-value warnings.
__attribute__((target("avx512f,pclmul,sse4.1"))) __m128i FoldLanes(const __m512i (&wide)[4]) {
  const __m128i by128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
  alignas(64) std::uint8_t bytes[kWideStep];
  for (int i = 0; i < 4; ++i) _mm512_store_si512(bytes + 64 * i, wide[i]);
  __m128i x = Load128(bytes);
  for (std::size_t at = 16; at < kWideStep; at += 16) x = Fold(x, by128, Load128(bytes + at));
  return x;
}

// The register after n bytes, n a multiple of 16 and at least kWideStep.
__attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1"))) std::uint32_t CrcByWideFolding(std::uint32_t crc,
                                                                                            const std::uint8_t* p,
                                                                                            std::size_t n) {
  __m512i lanes[4];
  for (int i = 0; i < 4; ++i) lanes[i] = _mm512_loadu_si512(p + 64 * i);
  lanes[0] = _mm512_xor_si512(lanes[0], _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, static_cast<long long>(crc)));
  constexpr auto kHigh = static_cast<long long>(kFold2048High), kLow = static_cast<long long>(kFold2048Low);
  const __m512i by2048 = _mm512_set_epi64(kHigh, kLow, kHigh, kLow, kHigh, kLow, kHigh, kLow);
  for (p += kWideStep, n -= kWideStep; n >= kWideStep; p += kWideStep, n -= kWideStep) {
    for (int i = 0; i < 4; ++i) {
      const __m512i low = _mm512_clmulepi64_epi128(lanes[i], by2048, 0x00);
      const __m512i high = _mm512_clmulepi64_epi128(lanes[i], by2048, 0x11);
      lanes[i] = _mm512_ternarylogic_epi64(low, high, _mm512_loadu_si512(p + 64 * i), 0x96);  // a ^ b ^ c
    }
  }
  return FoldTail(FoldLanes(lanes), p, n);
}

bool CanFoldWide() { return platform::CpuCanFoldWide(); }
#endif

// ---- The record's fields ----------------------------------------------------------------------

// A signed number as an unsigned one, small magnitudes small: 0, -1, 1, -2 ... as 0, 1, 2, 3 ...
std::uint64_t ZigZag(std::int64_t value) {
  return (static_cast<std::uint64_t>(value) << 1) ^ (value < 0 ? ~std::uint64_t{0} : 0);
}
std::int64_t UnZigZag(std::uint64_t value) {
  return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}


// Whether a record can hold the extra as it is: every text within its length, the numbers within
// their ranges. One that cannot is written as absent rather than changed.
bool Storable(std::uint8_t flags, const detail::PackedExtra& numbers) {
  return (flags & detail::kSegmentTooLong) == 0 && numbers.size >= 0 && numbers.mtimeNanoseconds >= 0 &&
         static_cast<std::uint64_t>(numbers.mtimeNanoseconds) < kNanosecondsPerSecond;
}

// Where a stored segment's parts end: its flags byte and host name (with its length, when
// flagged), what a record holds before its numbers; and the whole segment, whose other texts
// follow the numbers.
struct SegmentParts {
  std::size_t nameEnd;
  std::size_t size;
};

inline SegmentParts PartsOf(const std::uint8_t* segment) {
  const std::uint8_t* at = segment + 1;
  SegmentParts parts{1, 1};
  // Each flagged text in turn (bit 1, the host name, first), lengths mostly of one byte.
  for (unsigned rest = (segment[0] >> 1) & 0x3Fu; rest != 0; rest &= rest - 1) {
    const std::uint64_t length = *at < 0x80u ? *at++ : detail::GetVarint(at);
    at += length;
    if ((rest & 1u) != 0) parts.nameEnd = static_cast<std::size_t>(at - segment);
  }
  parts.size = static_cast<std::size_t>(at - segment);
  return parts;
}

// ---- Writing --------------------------------------------------------------------------------

// Moves n bytes from `from` to `to`, apart or down (to <= from) over them. A text of 8 to 32
// bytes goes as four words at offsets clamped into it, all loaded before any is stored, so no
// byte is written before it is read and no branch depends on its length.
inline void MoveDown(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n == 0) return;
  if (n > 32 || n < 8) {
    std::memmove(to, from, n);
    return;
  }
  const std::size_t last = n - 8;
  const std::size_t at[4] = {0, std::min<std::size_t>(8, last), std::min<std::size_t>(16, last), last};
  std::uint64_t words[4];
  for (int i = 0; i < 4; ++i) std::memcpy(&words[i], from + at[i], 8);
  for (int i = 0; i < 4; ++i) std::memcpy(to + at[i], &words[i], 8);
}

// Room a companion buffer has beyond its end, so that a varint is stored as one word.
constexpr std::size_t kWriteSlack = 8;

// The seven-bit groups of a number below 2^56 spread one to a byte, low first (PackGroups undone).
constexpr std::uint64_t SpreadGroups(std::uint64_t x) {
  x = (x & 0x000000000FFFFFFFull) | ((x & 0x00FFFFFFF0000000ull) << 4);
  x = (x & 0x00003FFF00003FFFull) | ((x & 0x0FFFC0000FFFC000ull) << 2);
  return (x & 0x007F007F007F007Full) | ((x & 0x3F803F803F803F80ull) << 1);
}

// Writes value at `at` as PutVarint does, with eight bytes of room there: below 2^56, as one word
// (its bytes after the number's are written over next). Where the next byte goes.
inline std::uint8_t* PutVarintWord(std::uint8_t* at, std::uint64_t value) {
  if (value >= (std::uint64_t{1} << 56)) return detail::PutVarint(at, value);
  const std::size_t bytes = detail::VarintSize(value);
  std::uint64_t word = SpreadGroups(value) | (0x8080808080808080ull & ((std::uint64_t{1} << (8 * (bytes - 1))) - 1));
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(at, &word, 8);
  return at + bytes;
}

// A cursor over a buffer sized beforehand to exactly what is written into it.
class Writer {
 public:
  explicit Writer(Bytes& out) : at_(out.data()) {}

  void Uint32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i, value >>= 8) *at_++ = static_cast<std::uint8_t>(value & 0xFFu);
  }
  void Raw(const void* bytes, std::size_t size) {
    std::memcpy(at_, bytes, size);
    at_ += size;
  }
  std::uint8_t* Cursor() const { return at_; }
  void MoveTo(std::uint8_t* at) { at_ = at; }

 private:
  std::uint8_t* at_;
};

// A stored extra's record: the segment's flags and host name, the numbers, the segment's other
// texts (a segment holds a record's texts byte for byte), with kWriteSlack bytes of room after
// it. Written through a local cursor: one kept in an object would be stored and reloaded around
// every byte written.
std::uint8_t* PutRecord(std::uint8_t* at, const std::uint8_t* segment, SegmentParts parts,
                        const detail::PackedExtra& numbers) {
  MoveDown(at, segment, parts.nameEnd);
  at = PutVarintWord(at + parts.nameEnd, static_cast<std::uint64_t>(numbers.size));
  at = PutVarintWord(at, ZigZag(numbers.mtimeSeconds));
  at = PutVarintWord(at, static_cast<std::uint64_t>(numbers.mtimeNanoseconds));
  MoveDown(at, segment + parts.nameEnd, parts.size - parts.nameEnd);
  return at + (parts.size - parts.nameEnd);
}

void PutHeader(Writer& out, ByteView index, ByteView data, std::size_t slots) {
  out.Raw(kCompanionMagic.data(), kCompanionMagic.size());
  out.Uint32(kCompanionVersion);
  out.Uint32(static_cast<std::uint32_t>(data.size()));
  out.Uint32(Crc32(data));
  out.Uint32(static_cast<std::uint32_t>(index.size()));
  out.Uint32(Crc32(index));
  out.Uint32(static_cast<std::uint32_t>(slots));
}

// ---- Reading --------------------------------------------------------------------------------

// A cursor over the records: every read checks the bytes left and fails on the first fault.
// Only the one encoding the writer makes is taken: a number in its fewest bytes, a text only
// when it is flagged and not empty, so that a record read is the record that would be written.
// Kept in the caller's registers (no object between), as the records are read in one loop.
struct Cursor {
  const std::uint8_t* at;
  const std::uint8_t* end;
};

// A varint byte by byte, for the last bytes of the records and numbers over 56 bits.
bool VarintSlowly(Cursor& in, std::uint64_t limit, std::uint64_t& value) {
  value = 0;
  for (std::size_t i = 0; i < kLongestVarint && in.at < in.end; ++i) {
    const std::uint8_t b = *in.at++;
    if (i == kLongestVarint - 1 && b > 1) return false;  // beyond 64 bits
    value |= static_cast<std::uint64_t>(b & 0x7Fu) << (7 * i);
    if ((b & 0x80u) == 0) return !(b == 0 && i > 0) && value <= limit;  // fewest bytes, in range
  }
  return false;
}

// The seven-bit groups of the low bytes of a word (high bits clear) packed together, low first.
constexpr std::uint64_t PackGroups(std::uint64_t x) {
  x = (x & 0x007F007F007F007Full) | ((x & 0x7F007F007F007F00ull) >> 1);
  x = (x & 0x00003FFF00003FFFull) | ((x & 0x3FFF00003FFF0000ull) >> 2);
  return (x & 0x000000000FFFFFFFull) | ((x & 0x0FFFFFFF00000000ull) >> 4);
}

// A varint of at most `limit`, the cursor moved past it; false when it is not one a writer
// makes. One byte is taken as it is; up to eight as one word, whose first clear high bit ends
// the number.
inline bool Varint(Cursor& in, std::uint64_t limit, std::uint64_t& value) {
  if (in.at != in.end && *in.at < 0x80u) {  // one byte: every text's length, most small numbers
    value = *in.at++;
    return value <= limit;
  }
  if (in.end - in.at >= 8) {
    std::uint64_t word;
    std::memcpy(&word, in.at, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    const std::uint64_t stops = ~word & 0x8080808080808080ull;
    if (stops != 0) {
      const int bits = std::countr_zero(stops) + 1;  // eight for each byte of the number
      const std::uint64_t number = bits == 64 ? word : word & ((std::uint64_t{1} << bits) - 1);
      if (bits > 8 && (number >> (bits - 8)) == 0) return false;  // a longer form than needed
      value = PackGroups(number & 0x7F7F7F7F7F7F7F7Full);
      in.at += bits / 8;
      return value <= limit;
    }
  }
  return VarintSlowly(in, limit, value);
}

// The varint of `bytes` bytes (1 to 8) at p, its end known: false unless in its fewest bytes.
inline bool KnownVarint(const std::uint8_t* p, int bytes, std::uint64_t& value) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  const int bits = 8 * bytes;
  const std::uint64_t number = bits == 64 ? word : word & ((std::uint64_t{1} << bits) - 1);
  value = PackGroups(number & 0x7F7F7F7F7F7F7F7Full);
  return bytes == 1 || (number >> (bits - 8)) != 0;
}

// One bit for each of the sixteen bytes at p, set where a number's last byte is (its high bit
// clear): the processor's byte mask where it has one, else gathered from two words.
inline unsigned NumberEnds16(const std::uint8_t* p) {
#if defined(__x86_64__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return ~static_cast<unsigned>(_mm_movemask_epi8(bytes)) & 0xFFFFu;
#else
  std::uint64_t low;
  std::uint64_t high;
  std::memcpy(&low, p, 8);
  std::memcpy(&high, p + 8, 8);
  if constexpr (std::endian::native == std::endian::big) {
    low = __builtin_bswap64(low);
    high = __builtin_bswap64(high);
  }
  const auto ends = [](std::uint64_t w) {
    const std::uint64_t clear = ~w & 0x8080808080808080ull;
    return static_cast<unsigned>((clear >> 7) * 0x0102040810204080ull >> 56);
  };
  return ends(low) | (ends(high) << 8);
#endif
}

// A record's size, seconds and nanoseconds together when their bytes end within the next sixteen
// and each is at most eight bytes long: where they end is found at once from the bytes' high bits
// (the next number's start need not wait for the last one's value). False, the cursor where it
// was, when they do not so fit or one is not as a writer makes it; Varint then reads them.
inline bool ThreeNumbers(Cursor& in, std::uint64_t& size, std::uint64_t& seconds, std::uint64_t& nanoseconds) {
  if (in.end - in.at < 24) return false;  // sixteen to look at, and a word after the last start
  unsigned stops = NumberEnds16(in.at);
  const int first = std::countr_zero(stops);  // 32 when no number ends here
  stops &= stops - 1;
  const int second = std::countr_zero(stops);
  stops &= stops - 1;
  const int third = std::countr_zero(stops);
  if (third >= 16 || first >= 8 || second - first > 8 || third - second > 8) return false;
  const std::uint8_t* p = in.at;
  if (!KnownVarint(p, first + 1, size) || !KnownVarint(p + first + 1, second - first, seconds) ||
      !KnownVarint(p + second + 1, third - second, nanoseconds) ||
      size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
      nanoseconds >= kNanosecondsPerSecond) {
    return false;
  }
  in.at += third + 1;
  return true;
}

// Passes over one text: its length (never 0: an empty text is left out) and its bytes.
inline bool SkipText(Cursor& in) {
  std::uint64_t length = 0;
  if (!Varint(in, kMaxCompanionText, length) || length == 0 ||
      length > static_cast<std::uint64_t>(in.end - in.at)) {
    return false;
  }
  in.at += length;
  return true;
}

std::uint32_t Uint32At(ByteView bytes, std::size_t offset) { return Le32(bytes.data() + offset); }

// A present record as read: where its texts lie in the records (its host name with its length
// before the numbers, the other texts after them; a segment is the flags byte and these two, in
// order) and its numbers.
struct RecordRead {
  const std::uint8_t* name;
  std::size_t nameBytes;
  const std::uint8_t* others;
  std::size_t otherBytes;
  std::uint64_t size;
  std::uint64_t seconds;  // zigzag
  std::uint64_t nanoseconds;
};

// One slot's present record, its flags byte read, into `texts`; false on a fault.
bool ReadRecord(Cursor& in, std::uint8_t flags, RecordRead& texts) {
  if ((flags & kPresent) == 0 || (flags & kReserved) != 0) return false;
  texts.name = in.at;
  if ((flags & 0x02u) != 0 && !SkipText(in)) return false;
  texts.nameBytes = static_cast<std::size_t>(in.at - texts.name);
  if (!ThreeNumbers(in, texts.size, texts.seconds, texts.nanoseconds) &&
      (!Varint(in, std::numeric_limits<std::int64_t>::max(), texts.size) ||
       !Varint(in, std::numeric_limits<std::uint64_t>::max(), texts.seconds) ||
       !Varint(in, kNanosecondsPerSecond - 1, texts.nanoseconds))) {
    return false;
  }
  texts.others = in.at;
  static_assert(kTextCount == 6, "the other texts are flag bits 2-6");
  for (unsigned rest = (flags >> 2) & 0x1Fu; rest != 0; rest &= rest - 1) {  // each flagged one
    if (!SkipText(in)) return false;
  }
  texts.otherBytes = static_cast<std::size_t>(in.at - texts.others);
  return true;
}

// Every slot's record into `extras`, the segments written straight into the pool's arena;
// false on the first fault or when bytes are left after the last record.
bool ReadRecords(ByteView records, int slotCount, std::vector<ExtraRef>& extras) {
  detail::ExtraPool& pool = detail::Extras();
  // A segment is never longer than its record, so the records' bytes are room enough; when the
  // records lie in the pool's room themselves, the segments are written over them, each at or
  // before the bytes it is moved from (hence MoveDown), never over bytes still to be read.
  std::uint8_t* out = pool.OpenBatch(static_cast<std::size_t>(slotCount), records.size());
  Cursor in{records.data(), records.data() + records.size()};
  bool ok = true;
  for (int s = 1; s <= slotCount && ok; ++s) {
    if (in.at == in.end) {
      ok = false;
      break;
    }
    const std::uint8_t flags = *in.at++;
    if (flags == 0) {
      extras.emplace_back(nullptr);
      continue;
    }
    RecordRead texts;
    ok = ReadRecord(in, flags, texts);
    if (!ok) break;
    std::uint8_t* const segment = out;
    segment[0] = flags;
    MoveDown(segment + 1, texts.name, texts.nameBytes);
    MoveDown(segment + 1 + texts.nameBytes, texts.others, texts.otherBytes);
    out = segment + 1 + texts.nameBytes + texts.otherBytes;
    extras.push_back(ExtraRef::Adopt(pool.PlaceInBatch(static_cast<std::int64_t>(texts.size), UnZigZag(texts.seconds),
                                                      static_cast<std::int32_t>(texts.nanoseconds), segment)));
  }
  pool.CloseBatch(out);
  return ok && in.at == in.end;
}

CompanionResult Outcome(CompanionOutcome outcome, std::uint32_t version = 0) { return {outcome, version}; }

// The header's own checks, in the order that names the fault best: what the file is, which
// version, whether it is whole, then whether it belongs to these catalogue files.
CompanionResult CheckHeader(ByteView companion, ByteView index, const FileSum& data, int slotCount) {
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
  const bool belongs = Uint32At(companion, 12) == data.Size() && Uint32At(companion, 20) == index.size() &&
                       slotCount >= 0 && Uint32At(companion, 28) == static_cast<std::uint32_t>(slotCount) &&
                       Uint32At(companion, 16) == data.Crc() && Uint32At(companion, 24) == Crc32(index);
  return Outcome(belongs ? CompanionOutcome::kUsed : CompanionOutcome::kForeign);
}

// The CRC register after the bytes, from `crc`: folded where the processor can, else by tables.
std::uint32_t CrcRegister(std::uint32_t crc, ByteView bytes, bool fold) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
#if defined(__x86_64__)
  if (fold && n >= 64 && CanFold()) {
    const std::size_t folded = n & ~std::size_t{15};
    crc = n >= kWideStep && CanFoldWide() ? CrcByWideFolding(crc, p, folded) : CrcByFolding(crc, p, folded);
    p += folded;
    n -= folded;
  }
#endif
  (void)fold;
  return CrcByTables(crc, p, n);
}

}  // namespace

std::uint32_t Crc32(ByteView bytes) { return Crc32(bytes, true); }

std::uint32_t Crc32(ByteView bytes, bool fold) { return CrcRegister(0xFFFFFFFFu, bytes, fold) ^ 0xFFFFFFFFu; }

void FileSum::Add(ByteView piece) {
  register_ = CrcRegister(register_, piece, true);
  size_ += piece.size();
}

namespace {

// Whether a slot's extra is written: present and storable (inlined in the encoder's loop).
inline bool Stored(const detail::ExtraPool& pool, ExtraView extra) {
  return extra && Storable(pool.Segment(extra.place())[0], pool.At(extra.place()));
}

}  // namespace

// Room a record needs beyond its segment's bytes: its three numbers at their longest.
constexpr std::size_t kNumbersRoom = 3 * kLongestVarint;
// Room kept after the records: the trailer and the slack of the word stores.
constexpr std::size_t kTailRoom = kCompanionTrailerSize + kWriteSlack;

// One pass over the extras, each record written straight after the last into `out`, whose bytes
// from the previous save are its room (never cleared, so never filled with zeros again); it
// grows, by what is missing, only when a record might not fit beside a byte for each slot after it. The header goes
// in last, once some record was written; a companion over the largest one read is not kept.
void EncodeCompanionInto(ByteView index, ByteView data, std::span<const ExtraView> extras, Bytes& out) {
  const std::size_t slots = extras.size();
  if (slots == 0) {
    out.clear();
    return;
  }
  const detail::ExtraPool& pool = detail::Extras();
  if (out.size() < kCompanionHeaderSize + slots + kTailRoom) out.resize(kCompanionHeaderSize + slots + kTailRoom);
  std::uint8_t* at = out.data() + kCompanionHeaderSize;
  std::uint8_t* end = out.data() + out.size();
  bool any = false;
  for (std::size_t i = 0; i < slots; ++i) {
    const ExtraView extra = extras[i];
    if (!Stored(pool, extra)) {
      *at++ = 0;  // the room always holds a byte for each slot still to come
      continue;
    }
    const std::uint8_t* segment = pool.Segment(extra.place());
    const SegmentParts parts = PartsOf(segment);
    const std::size_t room = parts.size + kNumbersRoom + (slots - i) + kTailRoom;
    if (static_cast<std::size_t>(end - at) < room) {
      const std::size_t used = static_cast<std::size_t>(at - out.data());
      // At least its texts, its numbers and a byte for each later slot: over the largest, none.
      if (used + parts.size + 3 + (slots - i - 1) + kCompanionTrailerSize > kMaxCompanionBytes) {
        out.clear();
        return;
      }
      out.resize(used + room);  // zeros only for the bytes added; the capacity grows by doubling
      at = out.data() + used;
      end = out.data() + out.size();
    }
    at = PutRecord(at, segment, parts, pool.At(extra.place()));
    any = true;
  }
  const std::size_t size = static_cast<std::size_t>(at - out.data()) + kCompanionTrailerSize;
  if (!any || size > kMaxCompanionBytes) {
    out.clear();
    return;
  }
  Writer header(out);
  PutHeader(header, index, data, slots);
  Writer trailer(out);
  trailer.MoveTo(at);
  trailer.Uint32(Crc32(ByteView(out).first(size - kCompanionTrailerSize)));
  out.resize(size);
}

Bytes EncodeCompanion(ByteView index, ByteView data, std::span<const ExtraView> extras) {
  Bytes out;
  EncodeCompanionInto(index, data, extras, out);
  return out;
}

Bytes EncodeCompanion(ByteView index, ByteView data, std::span<const ExtraRef> extras) {
  std::vector<ExtraView> views;
  views.reserve(extras.size());
  for (const ExtraRef& extra : extras) views.push_back(extra.get());
  return EncodeCompanion(index, data, views);
}

CompanionResult DecodeCompanion(ByteView companion, ByteView index, ByteView data, int slotCount,
                                std::vector<ExtraRef>& out) {
  return DecodeCompanion(companion, index, FileSum(data), slotCount, out);
}

CompanionResult DecodeCompanion(ByteView companion, ByteView index, const FileSum& data, int slotCount,
                                std::vector<ExtraRef>& out) {
  ReleaseExtras(out);  // the extras there are given back first: a reload reuses their room
  const CompanionResult header = CheckHeader(companion, index, data, slotCount);
  if (header.outcome != CompanionOutcome::kUsed) return header;
  std::vector<ExtraRef> extras;
  extras.reserve(static_cast<std::size_t>(slotCount));
  const ByteView records =
      companion.subspan(kCompanionHeaderSize, companion.size() - kCompanionHeaderSize - kCompanionTrailerSize);
  if (!ReadRecords(records, slotCount, extras)) {
    ReleaseExtras(extras);
    return Outcome(CompanionOutcome::kDamaged);
  }
  detail::Extras().ShrinkToFit();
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
