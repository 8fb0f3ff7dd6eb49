// The stored form of the catalogue records against golden bytes, the length-prefixed text
// field's cutting and bounds, and the marker names of volume and directory entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/records.h"
#include "catalog/text_field.h"

namespace vexa::catalog {
namespace {

// Copies whatever byte container RecordBytes returns into a vector, so that records of different
// sizes can all be compared with golden vectors built at run time.
template <typename Rec>
std::vector<std::uint8_t> Stored(const Rec& rec) {
  const auto bytes = RecordBytes(rec);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> Zeros(std::size_t n) { return std::vector<std::uint8_t>(n, 0); }

// Takes the left side by value, so a chain such as head + Zeros(7) + tail grows one temporary and
// leaves named vectors unchanged. It is found by ordinary lookup because it sits in the same
// unnamed namespace as the tests.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CatalogRecords, FileRecIsStoredLittleEndianByteForByte) {
  FileRec rec;
  rec.link = 0x0102;
  rec.slot = 3;
  rec.name = "A.TXT";
  rec.volume = 250;
  rec.time = 0x11223344;
  rec.size = -2;
  // The name takes 13 bytes whatever its length: one length byte (5), five characters and seven
  // zeros. With two 16-bit fields before it and one 16-bit and two 32-bit fields after it, the
  // record is 27 bytes with no padding, a size the heap tests rely on as well.
  const std::vector<std::uint8_t> golden =
      std::vector<std::uint8_t>{0x02, 0x01, 0x03, 0x00, 5, 'A', '.', 'T', 'X', 'T'} + Zeros(7) +
      std::vector<std::uint8_t>{250, 0, 0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Stored(rec), golden);

  const FileRec back = RecordFromBytes<FileRec>(golden.data());
  EXPECT_EQ(back.link, 0x0102);
  EXPECT_EQ(back.slot, 3);
  EXPECT_EQ(back.name, "A.TXT");
  EXPECT_EQ(back.volume, 250);
  EXPECT_EQ(back.time, 0x11223344);
  EXPECT_EQ(back.size, -2);
}

// A path or comment field is one length byte plus 40 characters, so a DirRec takes 41 + 2 + 2 = 45
// bytes and a CommentRec 41 + 2 = 43. The numbers follow low byte first: 300 is 0x012C, stored as
// 2C 01, and 4000 is 0x0FA0, stored as A0 0F.
TEST(CatalogRecords, DirRecAndCommentRecAreStoredByteForByte) {
  DirRec dir;
  dir.path = "SRC\\LIB";
  dir.number = 7;
  dir.lastSlot = 300;
  EXPECT_EQ(Stored(dir), (std::vector<std::uint8_t>{7, 'S', 'R', 'C', '\\', 'L', 'I', 'B'} + Zeros(33) +
                          std::vector<std::uint8_t>{7, 0, 0x2C, 0x01}));

  CommentRec comment;
  comment.text = "hi";
  comment.slot = 4000;
  EXPECT_EQ(Stored(comment),
            (std::vector<std::uint8_t>{2, 'h', 'i'} + Zeros(38) + std::vector<std::uint8_t>{0xA0, 0x0F}));
}

TEST(CatalogRecords, IntegerFieldsKeepTheLowBytesAndTheSign) {
  struct Case {
    long long stored;
    std::int16_t read16;
    std::int32_t read32;
  };
  // Storing a value too wide for the field drops the high bytes instead of clamping. 70000 is
  // 0x11170, so 16 bits keep 0x1170 = 4464, while 0x80000000 leaves 0 in 16 bits and only the sign
  // bit in 32.
  const Case cases[] = {
      {-1, -1, -1},
      {32768, -32768, 32768},
      {70000, 70000 - 65536, 70000},
      {0x80000000LL, 0, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Int16 a;
    Int32 b;
    a = c.stored;
    b = c.stored;
    EXPECT_EQ(a.get(), c.read16);
    EXPECT_EQ(b.get(), c.read32);
  }
  Int16 link;
  link = 12;
  link -= 8;
  EXPECT_EQ(link, 4);
  link += 5;
  EXPECT_EQ(link, 9);
}

TEST(CatalogRecords, TextIsCutToItsCapacityAndZeroesWhatItNoLongerHolds) {
  struct Case {
    std::string value;
    std::string held;
  };
  const Case cases[] = {
      {"", ""},
      {"README.TXT", "README.TXT"},
      {"ABCDEFGH.TXT", "ABCDEFGH.TXT"},                                  // exactly 12
      {"ABCDEFGHIJ.TXT", "ABCDEFGHIJ.T"},                                // 14 cut to 12
      {std::string("\x01\x00\xFF", 3), std::string("\x01\x00\xFF", 3)},  // any byte, NUL included
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Text<12> text;
    // Fills all 12 characters first, so that a shorter value assigned next would leave old letters
    // behind if the assignment did not zero the tail.
    text = "LONGER.NAME1";
    text = c.value;
    EXPECT_EQ(text.str(), c.held);
    EXPECT_EQ(text.length, c.held.size());
    for (std::size_t i = c.held.size(); i < 12; ++i) EXPECT_EQ(text.chars[i], '\0') << "byte " << i;
  }
}

TEST(CatalogRecords, DamagedLengthByteNeverReadsPastTheField) {
  Text<40> text;
  text = "COMMENT";
  // Writes the raw length byte directly, since assignment would have cut the length to the
  // capacity. Both size() and view() must limit 200 to 40 when they read it.
  text.length = 200;  // as a damaged file might hold
  EXPECT_EQ(text.size(), 40u);
  EXPECT_EQ(text.view().size(), 40u);
}

TEST(CatalogRecords, EntryKindsAreToldApartByTheFirstCharacter) {
  struct Case {
    Text<12> name;
    EntryKind kind;
    std::string label;
  };
  // A volume name is a NUL followed by the label padded or cut to 11 characters, and a directory
  // name is the single byte 1. An empty file name also has a zero in its first character position,
  // so its length of 0 is what keeps it from being taken for a volume.
  const Case cases[] = {
      {VolumeEntryName("WORK"), EntryKind::kVolume, "WORK       "},
      {VolumeEntryName(" BACKUP 1988X"), EntryKind::kVolume, " BACKUP 198"},  // cut to 11
      {VolumeEntryName(""), EntryKind::kVolume, "           "},
      {DirectoryEntryName(), EntryKind::kDirectory, ""},
      {Text<12>("A.TXT"), EntryKind::kFile, ""},
      {Text<12>(""), EntryKind::kFile, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.str());
    FileRec rec;
    rec.name = c.name;
    EXPECT_EQ(KindOf(rec), c.kind);
    EXPECT_EQ(VolumeLabelOf(rec), c.label);
    if (c.kind == EntryKind::kVolume) {
      EXPECT_EQ(rec.name.size(), 12u);
    }
  }
  EXPECT_EQ(DirectoryEntryName().str(), std::string(1, '\x01'));
  // The explicit length is needed because the literal starts with NUL; built from the pointer
  // alone, the string would be empty.
  EXPECT_EQ(VolumeEntryName("WORK").str(), std::string("\0WORK       ", 12));
}

}  // namespace
}  // namespace vexa::catalog
