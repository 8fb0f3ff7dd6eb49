// The catalogue file formats on memory buffers: golden bytes of a small catalogue, a round trip
// of a larger one, a table of damaged files, random damage, and the sort-state record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "catalog/formats.h"
#include "catalog/invariants.h"
#include "catalog/load.h"
#include "catalog/store.h"
#include "support/catalog_fixture.h"

namespace vexa::catalog {
namespace {

using support::AddTestVolume;
using support::AttachTestComment;
using support::CatalogIsSound;
using support::PackDateTime;

// Two volumes with root files, nested directories, an empty directory and comments:
//  1 ALPHA  2 R1.TXT  3 R2.TXT  4 [DOCS]  5 D1.DOC  6 D2.DOC  7 [DOCS\OLD]  8 X.BAK  9 [EMPTY]
// 10 BETA  11 B.TXT  12 [SRC]  13 MAIN.C
void BuildTwoVolumes() {
  const std::int32_t t = PackDateTime(1991, 3, 14, 9, 26, 52);
  ASSERT_TRUE(AddTestVolume(
      {"ALPHA",
       1200,
       {{"R1.TXT", 10, t}, {"R2.TXT", 20, t + 1}},
       {{"DOCS", {{"D1.DOC", 30, t}, {"D2.DOC", 40, t}}}, {"DOCS\\OLD", {{"X.BAK", 50, t}}}, {"EMPTY", {}}}}));
  ASSERT_TRUE(AddTestVolume({"BETA", 360, {{"B.TXT", 60, t}}, {{"SRC", {{"MAIN.C", 70, t}}}}}));
  ASSERT_TRUE(AttachTestComment(2, "first root file"));
  ASSERT_TRUE(AttachTestComment(7, "old documents"));
  ASSERT_TRUE(AttachTestComment(13, std::string(40, 'c')));
  ASSERT_EQ(SlotCount, 13);
}

struct Files {
  Bytes index;
  Bytes data;
};

Files EncodeStore() {
  const CatalogImage image = TakeCatalogImage();
  return Files{EncodeIndexFile(image), EncodeDataFile(image)};
}

// ---- Golden bytes -------------------------------------------------------------------------

void Put(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
}
void PutText(Bytes& out, std::string_view text, std::size_t capacity) {
  out.push_back(static_cast<std::uint8_t>(text.size()));
  for (std::size_t i = 0; i < capacity; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}
void PutZeros(Bytes& out, std::size_t n) { out.insert(out.end(), n, 0); }

// Where two byte strings first differ, for failure messages.
std::string FirstDifference(const Bytes& got, const Bytes& want) {
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (got[i] != want[i]) {
      return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " instead of " + std::to_string(want[i]);
    }
  }
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
}

class Formats : public support::CatalogTest {};

// Three slots (an odd count): the second file-pair record's second half and every unused byte
// are zeros; the header counts one directory and one comment record.
TEST_F(Formats, SmallCatalogueEncodesToGoldenBytes) {
  ASSERT_TRUE(AddTestVolume({"DISK1", 100, {{"A.TXT", 5, PackDateTime(1988, 7, 4, 12, 30, 0)}}, {{"SUB", {}}}}));
  ASSERT_TRUE(AttachTestComment(2, "hello"));
  const Files files = EncodeStore();

  Bytes index;
  Put(index, {0x03, 0x03, 0x00, 0x01, 0x00, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00});
  Put(index, {0x01, 0x01, 0x00, 0x03, 0x00});
  PutZeros(index, 8);
  EXPECT_EQ(files.index, index) << FirstDifference(files.index, index);

  Bytes data;
  Put(data, {0x01});
  Put(data, {0x00, 0x00, 0x01, 0x00});  // volume entry: link 0, slot 1
  PutText(data, std::string("\0DISK1      ", 12), 12);
  Put(data, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00});  // volume 1, time 0, 100 KB
  Put(data, {0x00, 0x00, 0x02, 0x00});                                      // A.TXT: link 0, slot 2
  PutText(data, "A.TXT", 12);
  Put(data, {0x01, 0x00, 0xC0, 0x63, 0xE4, 0x10, 0x05, 0x00, 0x00, 0x00});  // 07/04/88 12:30, 5 bytes
  Put(data, {0x01});
  Put(data, {0x00, 0x00, 0x03, 0x00});  // directory entry: link 0, slot 3
  PutText(data, "\x01", 12);
  Put(data, {0x01, 0x00});
  PutZeros(data, 8);   // time and size
  PutZeros(data, 27);  // no fourth slot
  Put(data, {0x02});
  PutText(data, "SUB", 40);
  Put(data, {0x01, 0x00, 0x03, 0x00});  // number 1, lastSlot 3
  PutZeros(data, 9);
  Put(data, {0x03});
  PutText(data, "hello", 40);
  Put(data, {0x02, 0x00});
  PutZeros(data, 11);
  EXPECT_EQ(files.data, data) << FirstDifference(files.data, data);

  // Encoded again into a buffer of a larger file with no zero byte in it, as a save's kept
  // buffer may be: every unused byte is a zero all the same.
  Bytes used(3 * data.size(), 0xFF);
  EncodeDataFileInto(TakeCatalogImage(), used);
  EXPECT_EQ(used, data) << FirstDifference(used, data);

  // And straight from the store, as a save encodes them, into such a buffer too.
  Bytes straightIndex;
  std::fill(used.begin(), used.end(), 0xFF);
  used.resize(3 * data.size(), 0xFF);
  EncodeCatalogFiles(used, straightIndex);
  EXPECT_EQ(used, data) << FirstDifference(used, data);
  EXPECT_EQ(straightIndex, index);
}

// A buffer encoded into again (as each save does) holds exactly the new data file, whether the
// catalogue before was larger or smaller.
TEST_F(Formats, ADataFileEncodedIntoAUsedBufferIsExactlyTheNewOne) {
  BuildTwoVolumes();
  const CatalogImage large = TakeCatalogImage();
  support::ResetCatalogForTest();
  ASSERT_TRUE(AddTestVolume({"DISK1", 100, {{"A.TXT", 5, PackDateTime(1988, 7, 4, 12, 30, 0)}}, {}}));
  const CatalogImage small = TakeCatalogImage();
  Bytes buffer;
  for (const CatalogImage* image : {&large, &small, &large}) {
    EncodeDataFileInto(*image, buffer);
    const Bytes whole = EncodeDataFile(*image);
    EXPECT_EQ(buffer, whole) << FirstDifference(buffer, whole);
  }
}

// ---- Round trip ---------------------------------------------------------------------------

TEST_F(Formats, RoundTripRebuildsEverySlotChainCommentAndVolume) {
  BuildTwoVolumes();
  const Files files = EncodeStore();
  ASSERT_EQ(files.data.size(), kDataRecordSize * (7 + 4 + 3));  // 13 slots, 4 chains, 3 comments
  ASSERT_EQ(files.index.size(), kIndexRecordSize * 3);

  support::ResetCatalogForTest();
  CatalogImage image;
  const DecodeResult result = DecodeCatalog(files.index, files.data, image);
  ASSERT_TRUE(result.ok) << result.reason;
  ASSERT_TRUE(InstallCatalogImage(image));
  EXPECT_TRUE(CatalogIsSound());
  EXPECT_EQ(SlotCount, 13);
  EXPECT_EQ(VolumeCount, 2);
  EXPECT_EQ(VolumeTable[2].firstSlot, 10);
  EXPECT_EQ(VolumeTable[2].lastSlot, 13);

  // The directory references are rebuilt from the chains alone.
  struct Expect {
    int slot;
    const char* dir;  // nullptr: none
    const char* comment;
  };
  const Expect rows[] = {{1, nullptr, nullptr},
                         {2, nullptr, "first root file"},
                         {4, "DOCS", nullptr},
                         {6, "DOCS", nullptr},
                         {7, "DOCS\\OLD", "old documents"},
                         {8, "DOCS\\OLD", nullptr},
                         {9, "EMPTY", nullptr},
                         {10, nullptr, nullptr},
                         {11, nullptr, nullptr},
                         {13, "SRC", nullptr}};
  for (const Expect& row : rows) {
    SCOPED_TRACE("slot " + std::to_string(row.slot));
    const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(row.slot)];
    ASSERT_EQ(slot.dir != nullptr, row.dir != nullptr);
    if (row.dir != nullptr) {
      EXPECT_EQ(slot.dir->path.str(), row.dir);
    }
    if (row.comment != nullptr) {
      ASSERT_NE(slot.comment, nullptr);
      EXPECT_EQ(slot.comment->text.str(), row.comment);
    }
  }
  EXPECT_EQ(SlotTable[4].dir, SlotTable[6].dir);  // one DirRec per chain, shared
  EXPECT_EQ(SlotTable[13].comment->text.str(), std::string(40, 'c'));

  // Written again, the loaded catalogue gives the same bytes.
  const Files again = EncodeStore();
  EXPECT_EQ(again.index, files.index);
  EXPECT_EQ(again.data, files.data);
}

TEST_F(Formats, EmptyAndSingleSlotCataloguesDecode) {
  CatalogImage image;
  EXPECT_TRUE(DecodeCatalog({}, {}, image).ok);
  EXPECT_EQ(image.SlotCount(), 0);

  ASSERT_TRUE(AddTestVolume({"ONLY", 5, {}, {}}));
  const Files files = EncodeStore();
  ASSERT_EQ(files.data.size(), kDataRecordSize);
  ASSERT_TRUE(DecodeCatalog(files.index, files.data, image).ok);
  EXPECT_EQ(image.SlotCount(), 1);
  EXPECT_TRUE(image.dirs.empty());
  EXPECT_TRUE(image.comments.empty());

  // The unused second half of the last record is ignored whatever it holds.
  Bytes data = files.data;
  for (std::size_t i = 28; i < 55; ++i) data[i] = 0xEE;
  EXPECT_TRUE(DecodeCatalog(files.index, data, image).ok);
}

// ---- Damaged files ----------------------------------------------------------------------------

void SetInt16(Bytes& bytes, std::size_t offset, int value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Offsets in the two-volume files: FileRec of slot s, DirRec d and CommentRec c (1-based).
std::size_t FileAt(int s) {
  return kDataRecordSize * static_cast<std::size_t>((s - 1) / 2) + 1 + 27 * static_cast<std::size_t>((s - 1) % 2);
}
std::size_t DirAt(int d) { return kDataRecordSize * static_cast<std::size_t>(7 + d - 1) + 1; }
std::size_t CommentAt(int c) { return kDataRecordSize * static_cast<std::size_t>(11 + c - 1) + 1; }
// Decodes the files, changes the image and writes it again: damage the writer would carry.
void Reencode(Files& files, const std::function<void(CatalogImage&)>& change) {
  CatalogImage image;
  ASSERT_TRUE(DecodeCatalog(files.index, files.data, image).ok);
  change(image);
  files = Files{EncodeIndexFile(image), EncodeDataFile(image)};
}

constexpr std::size_t kLink = 0, kSlot = 2, kVolume = 17, kLastSlot = 43, kCommentSlot = 41;

TEST_F(Formats, DamagedFilesAreRefusedWithAReason) {
  BuildTwoVolumes();
  const Files good = EncodeStore();
  struct Case {
    const char* what;
    std::function<void(Files&)> damage;
    int ioCode;
  };
  const std::vector<Case> cases{
      {"index cut inside the header", [](Files& f) { f.index.resize(7); }, 100},
      {"index cut inside the volumes", [](Files& f) { f.index.resize(20); }, 100},
      {"data cut short", [](Files& f) { f.data.resize(f.data.size() - 1); }, 100},
      {"data empty", [](Files& f) { f.data.clear(); }, 100},
      {"slot count huge", [](Files& f) { SetInt16(f.index, 1, 0x7FFF); }, 0},
      {"slot count negative", [](Files& f) { SetInt16(f.index, 1, -1); }, 0},
      {"slot count beyond the runs", [](Files& f) { SetInt16(f.index, 1, 12); }, 0},
      {"volume count 251", [](Files& f) { SetInt16(f.index, 3, 251); }, 0},
      {"directory count above slots", [](Files& f) { SetInt16(f.index, 7, 14); }, 0},
      {"comment count negative", [](Files& f) { SetInt16(f.index, 9, -5); }, 0},
      {"comment count too large for the file", [](Files& f) { SetInt16(f.index, 9, 13); }, 100},
      {"first run not at slot 1", [](Files& f) { SetInt16(f.index, 13 + 1, 9); }, 0},
      {"volume run past the slots", [](Files& f) { SetInt16(f.index, 26 + 3, 14); }, 0},
      {"record names another slot", [](Files& f) { SetInt16(f.data, FileAt(5) + kSlot, 6); }, 0},
      {"record names another volume", [](Files& f) { SetInt16(f.data, FileAt(5) + kVolume, 2); }, 0},
      {"name length above 12", [](Files& f) { f.data[FileAt(3) + 4] = 13; }, 0},
      {"chain loops on itself", [](Files& f) { SetInt16(f.data, FileAt(6) + kLink, 6); }, 0},
      {"chain link upwards", [](Files& f) { SetInt16(f.data, FileAt(5) + kLink, 6); }, 0},
      {"chain runs into another directory", [](Files& f) { SetInt16(f.data, FileAt(8) + kLink, 6); }, 0},
      {"chain crosses into another volume", [](Files& f) { SetInt16(f.data, FileAt(13) + kLink, 9); }, 0},
      {"chain ends on a file", [](Files& f) { SetInt16(f.data, FileAt(5) + kLink, 3); }, 0},
      {"chain head zero", [](Files& f) { SetInt16(f.data, DirAt(1) + kLastSlot, 0); }, 0},
      {"chain head beyond the slots", [](Files& f) { SetInt16(f.data, DirAt(2) + kLastSlot, 4001); }, 0},
      {"two records for one chain", [](Files& f) { SetInt16(f.data, DirAt(2) + kLastSlot, 6); }, 0},
      {"directory entry without record", [](Files& f) { Reencode(f, [](CatalogImage& i) { i.dirs.pop_back(); }); }, 0},
      {"path length above 40", [](Files& f) { f.data[DirAt(1)] = 41; }, 0},
      {"comment slot zero", [](Files& f) { SetInt16(f.data, CommentAt(1) + kCommentSlot, 0); }, 0},
      {"comment slot beyond the slots", [](Files& f) { SetInt16(f.data, CommentAt(3) + kCommentSlot, 14); }, 0},
      {"two comments for one slot", [](Files& f) { SetInt16(f.data, CommentAt(2) + kCommentSlot, 2); }, 0},
      {"root entry links upwards", [](Files& f) { SetInt16(f.data, FileAt(2) + kLink, 3); }, 0},
      {"second root chain start", [](Files& f) { SetInt16(f.data, FileAt(3) + kLink, 0); }, 0},
      {"volume entry with a link", [](Files& f) { SetInt16(f.data, FileAt(10) + kLink, 3); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files files = good;
    c.damage(files);
    CatalogImage image;
    image.files.resize(3);
    const DecodeResult result = DecodeCatalog(files.index, files.data, image);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.ioCode, c.ioCode) << result.reason;
    EXPECT_FALSE(result.reason.empty());
    EXPECT_LE(result.reason.size(), 48u) << result.reason;
    EXPECT_EQ(image.SlotCount(), 0);
  }
}

// Kind codes are written but never read: files of other writers of the family, whose first
// bytes differ, load to the same catalogue as long as their counts and records are sound.
TEST_F(Formats, ForeignKindCodesLoadAsTheSameCatalogue) {
  BuildTwoVolumes();
  const Files good = EncodeStore();
  struct Case {
    const char* what;
    std::function<std::uint8_t(std::uint8_t written, std::size_t record)> code;
  };
  const std::vector<Case> cases{
      {"all zero", [](std::uint8_t, std::size_t) { return std::uint8_t{0}; }},
      {"all FFh", [](std::uint8_t, std::size_t) { return std::uint8_t{0xFF}; }},
      {"1 and 3 swapped", [](std::uint8_t w, std::size_t) { return static_cast<std::uint8_t>(w == 1 ? 3 : w == 3 ? 1 : w); }},
      {"ASCII letters", [](std::uint8_t w, std::size_t) { return static_cast<std::uint8_t>('A' + w); }},
      {"a different one per record", [](std::uint8_t, std::size_t r) { return static_cast<std::uint8_t>(r * 37 + 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Files files = good;
    for (std::size_t r = 0; r * kIndexRecordSize < files.index.size(); ++r) {
      files.index[r * kIndexRecordSize] = c.code(files.index[r * kIndexRecordSize], r);
    }
    for (std::size_t r = 0; r * kDataRecordSize < files.data.size(); ++r) {
      files.data[r * kDataRecordSize] = c.code(files.data[r * kDataRecordSize], r);
    }
    ASSERT_NE(files.index, good.index);
    CatalogImage image;
    const DecodeResult result = DecodeCatalog(files.index, files.data, image);
    ASSERT_TRUE(result.ok) << result.reason;
    // Written again, it is the catalogue of the sound files, with our own kind codes.
    EXPECT_EQ(EncodeIndexFile(image), good.index);
    EXPECT_EQ(EncodeDataFile(image), good.data);
    ASSERT_TRUE(InstallCatalogImage(image));
    EXPECT_TRUE(CatalogIsSound());
  }
}

// Random damage never crashes the decoder, and whatever it accepts installs as a sound catalogue.
TEST_F(Formats, RandomDamageIsRefusedOrSound) {
  BuildTwoVolumes();
  const Files good = EncodeStore();
  std::mt19937 random(20240607);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    Files files = good;
    Bytes& target = round % 3 == 0 ? files.index : files.data;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < flips; ++i) target[random() % target.size()] = static_cast<std::uint8_t>(random());
    if (round % 7 == 0) target.resize(random() % (target.size() + 1));
    CatalogImage image;
    if (!DecodeCatalog(files.index, files.data, image).ok) continue;
    ++accepted;
    ASSERT_TRUE(InstallCatalogImage(image)) << "round " << round;
    RestoreSlotOrder();
    ASSERT_TRUE(CatalogIsSound()) << "round " << round;
  }
  EXPECT_GT(accepted, 0);  // damage to unused bytes and texts must still load
}

// Damage to the fields the structure rests on (links, slot and volume fields, kinds, chain heads,
// comment slots, volume runs) in a catalogue whose counts and texts stay sound: the decode, which
// checks the structure in one pass while it reads, refuses exactly what the full checks refuse,
// with the same reason, and gives every slot of what it accepts the same directory record.
TEST_F(Formats, OnePassCheckAgreesWithTheFullChecks) {
  BuildTwoVolumes();
  const CatalogImage good = TakeCatalogRecords();
  const int n = good.SlotCount();
  std::mt19937 random(19880412);
  const auto any = [&](int low, int high) { return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)); };
  const std::vector<std::function<void(CatalogImage&)>> damages{
      [&](CatalogImage& i) { i.files[static_cast<std::size_t>(any(0, n - 1))].link = any(-1, n + 1); },
      [&](CatalogImage& i) {
        const int s = any(2, n);
        i.files[static_cast<std::size_t>(s - 1)].link = s - any(1, 3);
      },
      [&](CatalogImage& i) { i.files[static_cast<std::size_t>(any(0, n - 1))].slot = any(0, n + 1); },
      [&](CatalogImage& i) { i.files[static_cast<std::size_t>(any(0, n - 1))].volume = any(0, 3); },
      [&](CatalogImage& i) {
        const std::string names[] = {std::string(1, kDirectoryMarker), "X.TXT", std::string(1, kVolumeMarker) + "ALPHA"};
        i.files[static_cast<std::size_t>(any(0, n - 1))].name = names[any(0, 2)];
      },
      [&](CatalogImage& i) { i.dirs[static_cast<std::size_t>(any(0, static_cast<int>(i.dirs.size()) - 1))].lastSlot = any(0, n + 1); },
      [&](CatalogImage& i) { std::swap(i.dirs.front(), i.dirs[static_cast<std::size_t>(any(0, static_cast<int>(i.dirs.size()) - 1))]); },
      [&](CatalogImage& i) { i.dirs[static_cast<std::size_t>(any(0, static_cast<int>(i.dirs.size()) - 1))] = i.dirs.front(); },
      [&](CatalogImage& i) { i.comments[static_cast<std::size_t>(any(0, static_cast<int>(i.comments.size()) - 1))].slot = any(-1, n + 1); },
      [&](CatalogImage& i) { i.volumes[static_cast<std::size_t>(any(0, 1))].lastSlot = any(0, n + 1); },
      [&](CatalogImage& i) { i.volumes[1].firstSlot = any(0, n + 1); },
  };
  int refused = 0;
  for (int round = 0; round < 20000; ++round) {
    CatalogImage damaged = good;
    for (int k = any(1, 3); k > 0; --k) damages[static_cast<std::size_t>(any(0, static_cast<int>(damages.size()) - 1))](damaged);
    CatalogImage decoded;
    const DecodeResult onePass = DecodeCatalog(EncodeIndexFile(damaged), EncodeDataFile(damaged), decoded);
    Bytes data = EncodeDataFile(damaged);
    StoredCatalog stored;
    CatalogImage copied;
    bool kept = false;
    const DecodeResult inPlace = DecodeCatalogInPlace(EncodeIndexFile(damaged), data, stored, copied, kept);
    ASSERT_EQ(inPlace.reason, onePass.reason) << "round " << round;
    if (kept) {
      ASSERT_EQ(stored.dirOf, decoded.dirOf) << "round " << round;
    }
    damaged.dirOf.clear();
    const DecodeResult full = CheckStructureFully(damaged);
    ASSERT_EQ(onePass.ok, full.ok) << "round " << round << ": " << onePass.reason << " / " << full.reason;
    ASSERT_EQ(onePass.reason, full.reason) << "round " << round;
    ASSERT_EQ(static_cast<int>(onePass.file), static_cast<int>(full.file)) << "round " << round;
    if (full.ok) {
      ASSERT_EQ(decoded.dirOf, damaged.dirOf) << "round " << round;
    }
    refused += full.ok ? 0 : 1;
  }
  EXPECT_GT(refused, 1000);  // most damage breaks the structure ...
  EXPECT_LT(refused, 20000);  // ... and some leaves it sound
}

// ---- The data file in pieces ------------------------------------------------------------------

// What a decode gave, as text: the result's fields, and the catalogue accepted written again.
std::string Outcome(const DecodeResult& result, const CatalogImage& image) {
  std::string text = std::to_string(result.ok) + "/" + std::to_string(result.ioCode) + "/" +
                     std::to_string(static_cast<int>(result.file)) + "/" + result.reason + "/" +
                     std::to_string(result.tooManyEntries) + "/" + std::to_string(image.SlotCount());
  if (result.ok) {
    const Bytes index = EncodeIndexFile(image), data = EncodeDataFile(image);
    text += "|" + std::string(index.begin(), index.end()) + "|" + std::string(data.begin(), data.end());
  }
  return text;
}

// The data file handed over in pieces of `records` whole records: the whole bytes otherwise.
std::string DecodedInPieces(const Files& files, std::size_t records) {
  CatalogDecoder decoder(files.index, files.data.size());
  const std::size_t piece = records * kDataRecordSize;
  for (std::size_t at = 0; at < files.data.size(); at += piece) {
    decoder.Take(ByteView(files.data).subspan(at, std::min(piece, files.data.size() - at)));
  }
  CatalogImage image;
  const DecodeResult result = decoder.Finish(image);
  return Outcome(result, image);
}

// The data file checked where its bytes lie: the outcome as text, with the records read from the
// rows into the file's bytes when it was taken in place (`inPlace` counts those).
std::string DecodedInPlace(const Files& files, int& inPlace, std::vector<int>& dirOf) {
  Bytes data = files.data;
  StoredCatalog stored;
  CatalogImage image;
  bool kept = false;
  const DecodeResult result = DecodeCatalogInPlace(files.index, data, stored, image, kept);
  if (!kept) {
    dirOf = image.dirOf;
    return Outcome(result, image);
  }
  ++inPlace;
  EXPECT_TRUE(image.files.empty() && image.comments.empty()) << "nothing copied";
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(stored.files.At(0)), data.data() + 1) << "rows into the bytes";
  dirOf = stored.dirOf;
  return Outcome(result, ImageOfStored(stored));
}

// A data file read piece by piece, or checked where its bytes lie, decodes exactly as the whole
// bytes do: sound files, an odd slot count, bytes past the counted records, and random damage, in
// pieces of 1, 2 and 5 records; in place with each slot's directory record the same.
TEST_F(Formats, PiecesDecodeExactlyAsTheWholeFiles) {
  BuildTwoVolumes();
  const Files good = EncodeStore();
  std::vector<Files> inputs{good};
  Files longer = good;
  longer.data.insert(longer.data.end(), 3 * kDataRecordSize + 7, 0xEE);
  inputs.push_back(longer);
  ASSERT_TRUE(AddTestVolume({"GAMMA", 1, {{"ONE.TXT", 1, 0}}, {}}));  // 15 slots: the last pair half used
  inputs.push_back(EncodeStore());
  std::mt19937 random(20261225);
  for (int round = 0; round < 600; ++round) {
    Files files = inputs[static_cast<std::size_t>(round) % 3];
    Bytes& target = round % 3 == 0 ? files.index : files.data;
    for (int i = 0; i < 1 + round % 3; ++i) target[random() % target.size()] = static_cast<std::uint8_t>(random());
    if (round % 5 == 0) target.resize(random() % (target.size() + 1));
    inputs.push_back(files);
  }
  int accepted = 0;
  int inPlace = 0;
  for (std::size_t n = 0; n < inputs.size(); ++n) {
    SCOPED_TRACE("input " + std::to_string(n));
    CatalogImage whole;
    const DecodeResult result = DecodeCatalog(inputs[n].index, inputs[n].data, whole);
    accepted += result.ok;
    const std::string expected = Outcome(result, whole);
    for (const std::size_t records : {1u, 2u, 5u}) {
      ASSERT_EQ(DecodedInPieces(inputs[n], records), expected) << records << " records a piece";
    }
    std::vector<int> dirOf;
    ASSERT_EQ(DecodedInPlace(inputs[n], inPlace, dirOf), expected) << "in place";
    if (result.ok) {
      ASSERT_EQ(dirOf, whole.dirOf) << "in place";
    }
  }
  EXPECT_GT(accepted, 3);
  EXPECT_GT(inPlace, 3);
}

// A data file that ends before the length it was announced with is refused as a short read,
// whatever came before.
TEST_F(Formats, PiecesThatStopShortAreAShortRead) {
  BuildTwoVolumes();
  const Files good = EncodeStore();
  for (const std::size_t given : {std::size_t{0}, kDataRecordSize, good.data.size() - kDataRecordSize}) {
    SCOPED_TRACE(given);
    CatalogDecoder decoder(good.index, good.data.size());
    decoder.Take(ByteView(good.data).first(given));
    CatalogImage image;
    image.files.resize(2);
    const DecodeResult result = decoder.Finish(image);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.ioCode, 100);
    EXPECT_EQ(image.SlotCount(), 0);
  }
}

// ---- Sort state ----------------------------------------------------------------------------------

TEST_F(Formats, SortStateIsUsedOnlyWhenItIsAPermutation) {
  std::array<std::int16_t, kClassicSlots + 1> written{};
  for (int i = 1; i <= kClassicSlots; ++i) written[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  written[1] = 3;
  written[2] = 1;
  written[3] = 2;
  const Bytes good = EncodeSortState(SortOrder::kDate, written, 3);
  ASSERT_EQ(good.size(), kSortRecordSize);
  EXPECT_EQ(good[0], 2);
  EXPECT_EQ(good[1], 0);
  EXPECT_EQ(good[2], 3);
  EXPECT_EQ(good[8000], 0xA0);  // position 4000 holds 4000
  EXPECT_EQ(good[8001], 0x0F);

  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    int slotCount;
    SortStateOutcome outcome;
    SortOrder kind;
  };
  const std::vector<Case> cases{
      {"sound", [](Bytes&) {}, 3, SortStateOutcome::kUsed, SortOrder::kDate},
      {"unknown sort code", [](Bytes& b) { b[0] = 9; }, 3, SortStateOutcome::kUsed, SortOrder::kUnsorted},
      {"negative sort code", [](Bytes& b) { b[1] = 0xFF; }, 3, SortStateOutcome::kUsed, SortOrder::kUnsorted},
      {"empty catalogue", [](Bytes&) {}, 0, SortStateOutcome::kUsed, SortOrder::kDate},
      {"slot twice", [](Bytes& b) { b[4] = 3; }, 3, SortStateOutcome::kNotPermutation, SortOrder::kName},
      {"slot beyond the catalogue", [](Bytes&) {}, 2, SortStateOutcome::kNotPermutation, SortOrder::kName},
      {"slot zero", [](Bytes& b) { b[2] = 0; }, 3, SortStateOutcome::kNotPermutation, SortOrder::kName},
      {"short record", [](Bytes& b) { b.resize(8001); }, 3, SortStateOutcome::kTooShort, SortOrder::kName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = good;
    c.change(bytes);
    std::array<std::int16_t, kClassicSlots + 1> index{};
    index.fill(7);
    SortOrder kind = SortOrder::kName;
    EXPECT_EQ(DecodeSortState(bytes, c.slotCount, index, kind), c.outcome);
    EXPECT_EQ(kind, c.kind);
    if (c.outcome == SortStateOutcome::kUsed && c.slotCount == 3) {
      EXPECT_EQ(index[1], 3);
      EXPECT_EQ(index[2], 1);
      EXPECT_EQ(index[3], 2);
    } else if (c.outcome != SortStateOutcome::kUsed) {
      EXPECT_EQ(index[1], 7);  // nothing taken from a refused record
    }
    EXPECT_EQ(index[4], 7);  // positions above the slot count are never written
  }
}

}  // namespace
}  // namespace vexa::catalog
