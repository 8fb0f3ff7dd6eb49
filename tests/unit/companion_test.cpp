// The companion file on memory buffers: golden bytes, every field of every kind of extra round
// trip, the writer's absent records, and every cut, flip and foreign catalogue refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "catalog/companion.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/store.h"
#include "support/catalog_fixture.h"

namespace vexa::catalog {
namespace {

using support::AddTestVolume;

Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The CRC-32 bit by bit, as the polynomial defines it, to hold the table-driven one against.
std::uint32_t BitwiseCrc32(ByteView bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

TEST(Crc32, GivesTheCheckValuesAndAgreesWithTheBitwiseSumAtEveryLengthAndOffset) {
  EXPECT_EQ(Crc32(BytesOf("")), 0u);
  EXPECT_EQ(Crc32(BytesOf("123456789")), 0xCBF43926u);  // the standard check value
  EXPECT_EQ(Crc32(BytesOf("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
  Bytes noise(2000);
  std::uint32_t seed = 7;
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  // Lengths on both sides of each step of the folding (16, 64, 256), unaligned starts included.
  for (std::size_t offset = 0; offset < 17; ++offset) {
    for (std::size_t length = 0; offset + length <= noise.size(); length += length < 600 ? 1 : 61) {
      const ByteView part = ByteView(noise).subspan(offset, length);
      const std::uint32_t wanted = BitwiseCrc32(part);
      ASSERT_EQ(Crc32(part), wanted) << "offset " << offset << ", length " << length;
      ASSERT_EQ(Crc32(part, false), wanted) << "tables only: offset " << offset << ", length " << length;
    }
  }
  const Bytes zeros(100000, 0);
  EXPECT_EQ(Crc32(zeros), BitwiseCrc32(zeros));
  const Bytes ones(100003, 0xFF);
  EXPECT_EQ(Crc32(ones), BitwiseCrc32(ones));
}

// ---- A catalogue with extras of every kind --------------------------------------------------

EntryExtra FileExtra(std::string hostName, std::int64_t size, std::int64_t seconds, std::int32_t nanoseconds) {
  EntryExtra extra;
  extra.hostName = std::move(hostName);
  extra.size = size;
  extra.mtimeSeconds = seconds;
  extra.mtimeNanoseconds = nanoseconds;
  return extra;
}

// Every field set, in odd ways: bytes that are no UTF-8, a NUL inside, the extreme numbers.
EntryExtra EveryField(const std::string& tag) {
  EntryExtra extra;
  extra.hostName = "Letter to Grandma " + tag + ".docx";
  extra.size = 5368709120;
  extra.mtimeSeconds = -86400;  // before 1970
  extra.mtimeNanoseconds = 999'999'999;
  extra.hostPath = "Documents/\xE9t\xE9/" + tag;
  extra.shortName = "ETE~1";
  extra.fsUuid = "0123-4567";
  extra.mountPath = std::string("/media/user/with\0nul", 20);
  extra.fsLabel = "Stick \xFF";
  return extra;
}

// Volume ALPHA: 1 volume entry, 2 LETTER~1.DOC, 3 [MYLETT~1], 4 LETTER~2.DOC; volume BETA: 5, 6 B.TXT.
void BuildCatalogue() {
  ASSERT_TRUE(AddTestVolume({"ALPHA", 100, {{"LETTER~1.DOC", 2147483647}}, {{"MYLETT~1", {{"LETTER~2.DOC", 3}}}}}));
  ASSERT_TRUE(AddTestVolume({"BETA", 5, {{"B.TXT", 1}}, {}}));
  ASSERT_EQ(SlotCount, 6);
}

std::vector<ExtraRef> SampleExtras() {
  EntryExtra volume;
  volume.fsUuid = "6f1c2b7e-0d5a-4c1e-9a7b-2f3e4d5c6b7a";
  volume.mountPath = "/media/user/ALPHA";
  volume.fsLabel = "Alpha disk";
  EntryExtra folder = FileExtra("My Letters", 0, 1700000000, 5);
  folder.hostPath = "My Letters";
  folder.shortName = "MYLETT~1";
  std::vector<ExtraRef> extras;
  extras.emplace_back(volume);
  extras.emplace_back(FileExtra("Letter to Grandma.docx", 5368709120, 1700000001, 123456789));
  extras.emplace_back(folder);
  extras.emplace_back(EveryField("x"));
  extras.emplace_back(nullptr);  // volume BETA was read from the 1988 files alone
  extras.emplace_back(FileExtra("b.txt", 1, 0, 0));
  return extras;
}

struct Encoded {
  Bytes index;
  Bytes data;
  Bytes companion;
};

Encoded EncodeWith(const std::vector<ExtraRef>& extras) {
  const CatalogImage image = TakeCatalogImage();
  Encoded e{EncodeIndexFile(image), EncodeDataFile(image), {}};
  e.companion = EncodeCompanion(e.index, e.data, extras);
  return e;
}

::testing::AssertionResult SameExtras(const std::vector<ExtraRef>& got, const std::vector<ExtraRef>& wanted) {
  if (got.size() != wanted.size()) return ::testing::AssertionFailure() << got.size() << " extras, not " << wanted.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (static_cast<bool>(got[i]) != static_cast<bool>(wanted[i])) {
      return ::testing::AssertionFailure() << "slot " << i + 1 << ": presence differs";
    }
    if (got[i] && !(*got[i] == *wanted[i])) {
      return ::testing::AssertionFailure() << "slot " << i + 1 << ": " << got[i]->hostName() << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

// Puts a fresh CRC-32 at the end, so that a change inside reaches the record checks.
void Reseal(Bytes& companion) {
  companion.resize(companion.size() - kCompanionTrailerSize);
  const std::uint32_t crc = Crc32(companion);
  for (int i = 0; i < 4; ++i) companion.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

using Companion = support::CatalogTest;

// ---- Golden bytes ---------------------------------------------------------------------------

void PutLe(Bytes& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

TEST_F(Companion, SmallCatalogueEncodesToGoldenBytes) {
  ASSERT_TRUE(AddTestVolume({"V", 7, {{"A.TXT", 3, 0}}, {}}));
  std::vector<ExtraRef> extras;
  extras.emplace_back(nullptr);
  EntryExtra file = FileExtra("a b", 300, -2, 1);
  file.hostPath = "d/e";
  extras.emplace_back(file);
  const Encoded e = EncodeWith(extras);
  ASSERT_EQ(e.data.size(), 55u);
  ASSERT_EQ(e.index.size(), 26u);
  Bytes golden{'V', 'X', 'L', 'F', 'N', 0x0D, 0x0A, 0x1A, 1, 0, 0, 0, 55, 0, 0, 0};
  // The CRC-32s of the two files (their values, as zlib.crc32 gives them, are checked below).
  PutLe(golden, Crc32(e.data), 4);
  PutLe(golden, 26, 4);
  PutLe(golden, Crc32(e.index), 4);
  PutLe(golden, 2, 4);
  const Bytes records{0x00,                  // slot 1: no extra
                      0x07,                  // slot 2: present, host name and host path follow
                      0x03, 'a',  ' ', 'b',  // host name: length 3, bytes
                      0xAC, 0x02,            // size 300
                      0x03,                  // seconds -2, zigzag 3
                      0x01,                  // nanoseconds 1
                      0x03, 'd',  '/', 'e'};  // host path
  golden.insert(golden.end(), records.begin(), records.end());
  PutLe(golden, BitwiseCrc32(golden), 4);
  EXPECT_EQ(e.companion, golden);
  EXPECT_EQ(Crc32(e.data), 0xB132AB7Bu);
  EXPECT_EQ(Crc32(e.index), 0xF0ACDBE9u);
}

// ---- Round trip -------------------------------------------------------------------------------

TEST_F(Companion, EveryFieldOfEveryKindRoundTrips) {
  BuildCatalogue();
  std::vector<ExtraRef> extras = SampleExtras();
  EntryExtra longest = EveryField("long");
  longest.hostPath = std::string(kMaxCompanionText, 'p');
  longest.size = std::numeric_limits<std::int64_t>::max();
  longest.mtimeSeconds = std::numeric_limits<std::int64_t>::min();
  extras[5] = ExtraRef(longest);
  const Encoded e = EncodeWith(extras);
  std::vector<ExtraRef> back;
  const CompanionResult result = DecodeCompanion(e.companion, e.index, e.data, SlotCount, back);
  ASSERT_EQ(result.outcome, CompanionOutcome::kUsed) << CompanionRefusal(result);
  EXPECT_TRUE(SameExtras(back, extras));
  EXPECT_EQ(CompanionRefusal(result), "");
}

TEST_F(Companion, NothingToStoreGivesNoCompanionAndAnUnstorableExtraIsWrittenAbsent) {
  BuildCatalogue();
  EXPECT_TRUE(EncodeWith({}).companion.empty()) << "a catalogue of the 1988 files alone";
  EXPECT_TRUE(EncodeWith(std::vector<ExtraRef>(6)).companion.empty()) << "every slot absent";
  EntryExtra tooLong = FileExtra("x", 1, 0, 0);
  tooLong.hostPath = std::string(kMaxCompanionText + 1, 'p');
  EntryExtra badTime = FileExtra("y", 1, 0, 1'000'000'000);
  EntryExtra negative = FileExtra("z", -1, 0, 0);
  std::vector<ExtraRef> unstorable(6);
  unstorable[1] = ExtraRef(tooLong);
  unstorable[2] = ExtraRef(badTime);
  unstorable[3] = ExtraRef(negative);
  EXPECT_TRUE(EncodeWith(unstorable).companion.empty()) << "only extras that cannot be stored";
  unstorable[5] = ExtraRef(FileExtra("kept", 2, 3, 4));
  const Encoded e = EncodeWith(unstorable);
  std::vector<ExtraRef> back;
  ASSERT_EQ(DecodeCompanion(e.companion, e.index, e.data, SlotCount, back).outcome, CompanionOutcome::kUsed);
  std::vector<ExtraRef> wanted(6);
  wanted[5] = unstorable[5];
  EXPECT_TRUE(SameExtras(back, wanted)) << "the others are absent, never changed";
}

// ---- Refusals ---------------------------------------------------------------------------------

TEST_F(Companion, ACompanionOfOtherCatalogueFilesIsForeign) {
  BuildCatalogue();
  const Encoded e = EncodeWith(SampleExtras());
  struct Case {
    const char* what;
    Bytes index;
    Bytes data;
    int slots;
  };
  Bytes dataChanged = e.data;
  dataChanged[30] ^= 0x01;  // one byte of a record
  Bytes dataLonger = e.data;
  dataLonger.push_back(0);
  Bytes indexChanged = e.index;
  indexChanged[12] ^= 0x80;  // a byte the reader never looks at: the file still differs
  const std::vector<Case> cases{{"a byte of the .DAT", e.index, dataChanged, SlotCount},
                                {"the .DAT one byte longer", e.index, dataLonger, SlotCount},
                                {"a byte of the .IND", indexChanged, e.data, SlotCount},
                                {"the two files swapped", e.data, e.index, SlotCount},
                                {"another slot count", e.index, e.data, SlotCount - 1},
                                {"a negative slot count", e.index, e.data, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ExtraRef> out(3);
    const CompanionResult result = DecodeCompanion(e.companion, c.index, c.data, c.slots, out);
    EXPECT_EQ(result.outcome, CompanionOutcome::kForeign);
    EXPECT_EQ(CompanionRefusal(result), "it belongs to another save");
    EXPECT_TRUE(out.empty());
  }
}

TEST_F(Companion, EveryCutAndEveryFlippedBitIsRefused) {
  BuildCatalogue();
  const Encoded e = EncodeWith(SampleExtras());
  for (std::size_t length = 0; length < e.companion.size(); ++length) {
    std::vector<ExtraRef> out;
    const Bytes cut(e.companion.begin(), e.companion.begin() + static_cast<std::ptrdiff_t>(length));
    const CompanionResult result = DecodeCompanion(cut, e.index, e.data, SlotCount, out);
    ASSERT_EQ(result.outcome, CompanionOutcome::kDamaged) << "cut to " << length;
    ASSERT_TRUE(out.empty());
  }
  for (std::size_t i = 0; i < e.companion.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      Bytes flipped = e.companion;
      flipped[i] ^= static_cast<std::uint8_t>(1u << bit);
      std::vector<ExtraRef> out;
      const CompanionResult result = DecodeCompanion(flipped, e.index, e.data, SlotCount, out);
      const CompanionOutcome wanted = i < 8    ? CompanionOutcome::kNotCompanion
                                      : i < 12 ? CompanionOutcome::kUnknownVersion
                                               : CompanionOutcome::kDamaged;
      ASSERT_EQ(result.outcome, wanted) << "byte " << i << ", bit " << bit;
      ASSERT_TRUE(out.empty());
    }
  }
  Bytes longer = e.companion;
  longer.push_back(0);
  std::vector<ExtraRef> out;
  EXPECT_EQ(DecodeCompanion(longer, e.index, e.data, SlotCount, out).outcome, CompanionOutcome::kDamaged);
}

TEST_F(Companion, RefusalsSayWhatIsWrongInOneLineOfTheBox) {
  BuildCatalogue();
  const Encoded e = EncodeWith(SampleExtras());
  struct Case {
    const char* what;
    Bytes companion;
    const char* refusal;
  };
  auto withVersion = [&](std::uint32_t version) {
    Bytes b = e.companion;
    for (int i = 0; i < 4; ++i) b[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(version >> (8 * i));
    return b;
  };
  const std::vector<Case> cases{{"a text file", BytesOf("Letter to Grandma.docx\r\n"), "it is not a companion file"},
                                {"empty", {}, "it is damaged"},
                                {"version 2", withVersion(2), "version 2 is unknown"},
                                {"version 0", withVersion(0), "version 0 is unknown"},
                                {"a huge version", withVersion(0xFFFFFFFFu), "its version is unknown"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ExtraRef> out;
    const std::string refusal = CompanionRefusal(DecodeCompanion(c.companion, e.index, e.data, SlotCount, out));
    EXPECT_EQ(refusal, c.refusal);
    // " - CATALOG1.LFN ignored: " and the refusal fit the 51 columns of the message box.
    EXPECT_LE(25 + refusal.size(), 51u);
  }
  EXPECT_EQ(CompanionRefusal({CompanionOutcome::kForeign, 0}).size(), 26u);
}

// Records whose CRC is right but that do not fit: the checks behind the sum. Slot 2's record is
// 03 01 'n' 01 04 03: host name "n", size 1, seconds 2 (zigzag 4), nanoseconds 3.
// Each fault both near the end of the records and with a long record after it (a number is
// then read in place, without a check per byte).
TEST_F(Companion, RecordsThatDoNotFitAreDamagedEvenWithTheRightSum) {
  for (const bool longRecordAfter : {false, true}) {
    SCOPED_TRACE(longRecordAfter ? "a long record after" : "near the end");
    support::ResetCatalogForTest();
    BuildCatalogue();
    std::vector<ExtraRef> extras(6);
    extras[1] = ExtraRef(FileExtra("n", 1, 2, 3));
    if (longRecordAfter) extras[5] = ExtraRef(FileExtra("a host name of some length.txt", 5368709120, 1700000001, 7));
    const Encoded e = EncodeWith(extras);
    const std::size_t record = kCompanionHeaderSize + 1;  // after slot 1's absent record
    const std::size_t size = record + 3;
    const std::size_t nanoseconds = record + 5;
    ASSERT_EQ(Bytes(e.companion.begin() + record, e.companion.begin() + record + 6),
              (Bytes{0x03, 0x01, 'n', 0x01, 0x04, 0x03}));
    const auto replace = [](Bytes& b, std::size_t at, Bytes with) {
      b.erase(b.begin() + static_cast<std::ptrdiff_t>(at));
      b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), with.begin(), with.end());
    };
    struct Case {
      const char* what;
      std::function<void(Bytes&)> change;
    };
    const std::vector<Case> cases{
        {"the reserved flag bit", [&](Bytes& b) { b[record] |= 0x80; }},
        {"flags without the present bit", [&](Bytes& b) { b[record] = 0x02; }},
        {"a text longer than the file", [&](Bytes& b) { b[record + 1] = 0x7F; }},
        {"a flagged text that is empty", [&](Bytes& b) { replace(b, record + 1, {0x00, 'n'}); }},
        {"a number in more bytes than needed", [&](Bytes& b) { replace(b, size, {0x81, 0x00}); }},
        {"nanoseconds of a whole second", [&](Bytes& b) { replace(b, nanoseconds, {0x80, 0x94, 0xEB, 0xDC, 0x03}); }},
        {"a size above the largest int64",
         [&](Bytes& b) { replace(b, size, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}); }},
        {"a number beyond 64 bits",
         [&](Bytes& b) { replace(b, size, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}); }},
        {"a number that never ends", [&](Bytes& b) { replace(b, size, Bytes(12, 0xFF)); }},
        {"a byte after the last record", [&](Bytes& b) { b.insert(b.end() - 4, 0); }},
        {"a record missing", [&](Bytes& b) { b.erase(b.end() - 5); }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Bytes changed = e.companion;
      c.change(changed);
      Reseal(changed);
      std::vector<ExtraRef> out;
      EXPECT_EQ(DecodeCompanion(changed, e.index, e.data, SlotCount, out).outcome, CompanionOutcome::kDamaged);
      EXPECT_TRUE(out.empty());
    }
    std::vector<ExtraRef> out;
    Bytes untouched = e.companion;
    Reseal(untouched);
    EXPECT_EQ(DecodeCompanion(untouched, e.index, e.data, SlotCount, out).outcome, CompanionOutcome::kUsed);
    // The largest numbers a record holds, in their ten bytes, are taken.
    Bytes largest = e.companion;
    replace(largest, size, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    Reseal(largest);
    ASSERT_EQ(DecodeCompanion(largest, e.index, e.data, SlotCount, out).outcome, CompanionOutcome::kUsed);
    EXPECT_EQ(out[1]->size(), std::numeric_limits<std::int64_t>::max());
  }
}

// The slot count is the catalogue's: a companion that claims fewer or more slots than the index
// says is never read by its own count.
TEST_F(Companion, TheCatalogueSlotCountRulesOverTheCompanions) {
  BuildCatalogue();
  const Encoded e = EncodeWith(SampleExtras());
  for (const std::uint32_t claimed : {0u, 5u, 7u, 4000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(claimed);
    Bytes changed = e.companion;
    for (int i = 0; i < 4; ++i) changed[28 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(claimed >> (8 * i));
    Reseal(changed);
    std::vector<ExtraRef> out;
    EXPECT_EQ(DecodeCompanion(changed, e.index, e.data, SlotCount, out).outcome, CompanionOutcome::kForeign);
    EXPECT_TRUE(out.empty());
  }
}


// ---- Reading piece by piece, numbers a word at a time, records over their own bytes ----------

TEST(FileSum, PiecesInAnyCutGiveTheLengthAndSumOfTheWhole) {
  Bytes noise(5000);
  std::uint32_t seed = 11;
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  // Pieces shorter than a folding step, across its steps (16, 64, 256), and the load's own piece.
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{15}, std::size_t{16}, std::size_t{63},
                                  std::size_t{65}, std::size_t{255}, std::size_t{257}, std::size_t{1191 * 55 / 16},
                                  std::size_t{4999}, std::size_t{5000}}) {
    SCOPED_TRACE(piece);
    FileSum sum;
    for (std::size_t at = 0; at < noise.size(); at += piece) {
      sum.Add(ByteView(noise).subspan(at, std::min(piece, noise.size() - at)));
    }
    EXPECT_EQ(sum.Size(), noise.size());
    EXPECT_EQ(sum.Crc(), BitwiseCrc32(noise));
  }
  EXPECT_EQ(FileSum().Crc(), 0u);
  EXPECT_EQ(FileSum(BytesOf("123456789")).Crc(), 0xCBF43926u);
}

// A number as the writer puts it: LEB128 in its fewest bytes.
Bytes Leb(std::uint64_t value) {
  Bytes out;
  for (; value >= 0x80; value >>= 7) out.push_back(static_cast<std::uint8_t>((value & 0x7F) | 0x80));
  out.push_back(static_cast<std::uint8_t>(value));
  return out;
}

// The same number one byte longer than it need be (its last byte 0): what no writer makes.
Bytes LongerLeb(std::uint64_t value) {
  Bytes out = Leb(value);
  out.back() |= 0x80;
  out.push_back(0x00);
  return out;
}

std::int64_t FromZigZag(std::uint64_t u) { return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1); }

// Each of a record's three numbers at every length it can take (1 to 10 bytes, the smallest and
// the largest value of each), the other two short and long: read back exactly, both near the end
// of the records (read byte by byte) and with a long record after (read as words); each value one
// byte longer than it need be is damaged.
TEST_F(Companion, NumbersOfEveryLengthRoundTripAndLongerFormsAreDamaged) {
  struct Field {
    const char* what;
    std::uint64_t limit;  // the largest stored value (the seconds zigzag)
  };
  const Field fields[] = {{"size", std::numeric_limits<std::int64_t>::max()},
                          {"seconds", std::numeric_limits<std::uint64_t>::max()},
                          {"nanoseconds", 999'999'999}};
  for (const bool longRecordAfter : {false, true}) {
    for (int f = 0; f < 3; ++f) {
      for (int length = 1; length <= 10; ++length) {
        const std::uint64_t smallest = length == 1 ? 0 : std::uint64_t{1} << (7 * (length - 1));
        if (smallest > fields[f].limit) break;
        const std::uint64_t largest =
            length >= 10 ? fields[f].limit : std::min(fields[f].limit, (std::uint64_t{1} << (7 * length)) - 1);
        for (const std::uint64_t value : {smallest, largest}) {
          for (const std::uint64_t others : {std::uint64_t{3}, std::uint64_t{400'000'000}}) {
            SCOPED_TRACE(std::string(fields[f].what) + " " + std::to_string(value) + " in " + std::to_string(length) +
                         " bytes, others " + std::to_string(others) + (longRecordAfter ? ", a long record after" : ""));
            support::ResetCatalogForTest();
            BuildCatalogue();
            std::uint64_t stored[3] = {others, others, others};
            stored[f] = value;
            std::vector<ExtraRef> extras(6);
            extras[1] = ExtraRef(FileExtra("n", static_cast<std::int64_t>(stored[0]), FromZigZag(stored[1]),
                                           static_cast<std::int32_t>(stored[2])));
            if (longRecordAfter) extras[5] = ExtraRef(EveryField("after"));
            const Encoded e = EncodeWith(extras);
            std::vector<ExtraRef> out;
            ASSERT_EQ(DecodeCompanion(e.companion, e.index, e.data, SlotCount, out).outcome, CompanionOutcome::kUsed);
            EXPECT_TRUE(SameExtras(out, extras));
            // Slot 2's record: flags, 01 'n', then the three numbers.
            std::size_t at = kCompanionHeaderSize + 1 + 3;
            for (int g = 0; g < f; ++g) at += Leb(stored[g]).size();
            ASSERT_EQ(Bytes(e.companion.begin() + static_cast<std::ptrdiff_t>(at),
                            e.companion.begin() + static_cast<std::ptrdiff_t>(at + Leb(value).size())),
                      Leb(value));
            if (length == 10) continue;  // one byte more would be beyond 64 bits, refused as such
            Bytes longer = e.companion;
            const Bytes padded = LongerLeb(value);
            longer.erase(longer.begin() + static_cast<std::ptrdiff_t>(at),
                         longer.begin() + static_cast<std::ptrdiff_t>(at + Leb(value).size()));
            longer.insert(longer.begin() + static_cast<std::ptrdiff_t>(at), padded.begin(), padded.end());
            Reseal(longer);
            EXPECT_EQ(DecodeCompanion(longer, e.index, e.data, SlotCount, out).outcome, CompanionOutcome::kDamaged);
            EXPECT_TRUE(out.empty());
          }
        }
      }
    }
  }
}

// A volume of `files` root files, for records of many lengths one after another.
void BuildWideCatalogue(int files) {
  support::VolumeSpec volume{"WIDE", 1, {}, {}};
  for (int i = 0; i < files; ++i) volume.rootFiles.push_back({"F" + std::to_string(i) + ".TXT", i});
  ASSERT_TRUE(AddTestVolume(volume));
  ASSERT_EQ(SlotCount, files + 1);
}

// The extra of slot s of the wide catalogue: texts of every length from 0 to past the longest a
// word move takes (32), so that segments are moved down by every way there is.
EntryExtra WideExtra(int s) {
  EntryExtra extra = FileExtra(std::string(static_cast<std::size_t>(s % 41), static_cast<char>('a' + s % 26)),
                               s * 1000003LL, 1700000000 + s, s * 7);
  if (s % 3 == 0) extra.hostPath = std::string(static_cast<std::size_t>((s * 7) % 45), 'p');
  if (s % 5 == 0) extra.fsLabel = std::string(static_cast<std::size_t>(s % 70), 'l');
  if (s == 2) {  // long texts early, while a segment lies close below its record
    extra.hostName = std::string(60, 'N');
    extra.hostPath = std::string(60, 'P');
  }
  return extra;
}

// A load reads the companion into the room at the pool's end and decodes it over itself: the
// extras must be those a decode from a buffer of its own gives, and an extra already in the pool
// must keep its texts.
TEST_F(Companion, ExtrasDecodedOverTheirOwnBytesInThePoolAreTheSame) {
  BuildWideCatalogue(120);
  std::vector<ExtraRef> extras;
  for (int s = 1; s <= SlotCount; ++s) {
    extras.push_back(s % 11 == 4 ? ExtraRef(nullptr) : ExtraRef(WideExtra(s)));
  }
  const Encoded e = EncodeWith(extras);
  ASSERT_FALSE(e.companion.empty());
  std::vector<ExtraRef> fromBuffer;
  ASSERT_EQ(DecodeCompanion(e.companion, e.index, e.data, SlotCount, fromBuffer).outcome, CompanionOutcome::kUsed);
  EXPECT_TRUE(SameExtras(fromBuffer, extras));
  const ExtraRef kept(EveryField("kept"));
  std::uint8_t* room = detail::Extras().Room(e.companion.size());
  std::copy(e.companion.begin(), e.companion.end(), room);
  std::vector<ExtraRef> inPlace;
  ASSERT_EQ(DecodeCompanion(ByteView(room, e.companion.size()), e.index, e.data, SlotCount, inPlace).outcome,
            CompanionOutcome::kUsed);
  EXPECT_TRUE(SameExtras(inPlace, extras));
  EXPECT_TRUE(*kept == EveryField("kept"));
  // A damaged one decoded over itself leaves no extra behind and the others as they were.
  const std::size_t live = detail::Extras().LiveCount();
  Bytes damaged = e.companion;
  damaged.insert(damaged.end() - kCompanionTrailerSize, 0);  // a byte after the last record: found last
  Reseal(damaged);
  room = detail::Extras().Room(damaged.size());
  std::copy(damaged.begin(), damaged.end(), room);
  std::vector<ExtraRef> refused;
  EXPECT_EQ(DecodeCompanion(ByteView(room, damaged.size()), e.index, e.data, SlotCount, refused).outcome,
            CompanionOutcome::kDamaged);
  EXPECT_TRUE(refused.empty());
  EXPECT_EQ(detail::Extras().LiveCount(), live);
  EXPECT_TRUE(SameExtras(inPlace, extras));
  EXPECT_TRUE(*kept == EveryField("kept"));
}

// A save encodes into the buffer of its last save, whatever that holds: the bytes must be those
// of a fresh buffer whether the old bytes are longer, shorter (the room grows as records come),
// about as long, or of a catalogue whose extras cannot be stored (then none).
TEST_F(Companion, EncodingIntoTheLastSavesBufferGivesTheFreshBytes) {
  BuildWideCatalogue(120);
  std::vector<ExtraRef> extras;
  for (int s = 1; s <= SlotCount; ++s) extras.push_back(s % 7 == 3 ? ExtraRef(nullptr) : ExtraRef(WideExtra(s)));
  const Encoded e = EncodeWith(extras);
  ASSERT_FALSE(e.companion.empty());
  std::vector<ExtraView> views;
  for (const ExtraRef& extra : extras) views.push_back(extra.get());
  const struct {
    const char* what;
    Bytes before;
  } cases[] = {
      {"empty", {}},
      {"longer, of ones", Bytes(3 * e.companion.size(), 0xFF)},
      {"much shorter", Bytes(40, 0xAA)},
      {"a few bytes short", Bytes(e.companion.size() - 3, 0x55)},
      {"exactly as long", Bytes(e.companion.size(), 0x80)},
      {"the same companion", e.companion},
  };
  for (const auto& c : cases) {
    Bytes out = c.before;
    EncodeCompanionInto(e.index, e.data, views, out);
    EXPECT_EQ(out, e.companion) << c.what;
    // Again into what it left, as the next save does.
    EncodeCompanionInto(e.index, e.data, views, out);
    EXPECT_EQ(out, e.companion) << c.what << ", the second time";
  }
  EntryExtra tooLong = FileExtra("x", 1, 0, 0);
  tooLong.hostPath = std::string(kMaxCompanionText + 1, 'p');
  const ExtraRef unstorable(tooLong);
  const std::vector<ExtraView> none(static_cast<std::size_t>(SlotCount), unstorable.get());
  Bytes out = e.companion;
  EncodeCompanionInto(e.index, e.data, none, out);
  EXPECT_TRUE(out.empty()) << "no extra can be stored: no companion";
  EncodeCompanionInto(e.index, e.data, {}, out);
  EXPECT_TRUE(out.empty()) << "no extras at all";
}

// Records that would make the companion larger than any a load reads are not written at all;
// just under that size it is written whole.
TEST_F(Companion, ACompanionOverTheLargestReadIsNotWritten) {
  BuildCatalogue();
  const Encoded e = EncodeWith(SampleExtras());
  EntryExtra widest = EveryField("w");
  for (std::string* text : {&widest.hostName, &widest.hostPath, &widest.shortName, &widest.fsUuid, &widest.mountPath,
                            &widest.fsLabel}) {
    text->resize(kMaxCompanionText, 'w');
  }
  const ExtraRef extra(widest);
  Bytes one;
  EncodeCompanionInto(e.index, e.data, std::vector<ExtraView>(1, extra.get()), one);
  const std::size_t record = one.size() - kCompanionHeaderSize - kCompanionTrailerSize;
  const std::size_t fit = (kMaxCompanionBytes - kCompanionHeaderSize - kCompanionTrailerSize) / record;
  for (const std::size_t count : {fit, fit + 1}) {
    Bytes out;
    EncodeCompanionInto(e.index, e.data, std::vector<ExtraView>(count, extra.get()), out);
    if (count == fit) {
      ASSERT_EQ(out.size(), kCompanionHeaderSize + count * record + kCompanionTrailerSize);
      const Bytes whole = out;
      Reseal(out);  // the trailer as the CRC-32 of everything before it makes it
      EXPECT_TRUE(out == whole) << "the trailer is the sum of the bytes before it";
    } else {
      EXPECT_TRUE(out.empty()) << count << " records of " << record << " bytes";
    }
  }
}

}  // namespace
}  // namespace vexa::catalog
