// The fuzz targets' checks on fixed inputs: the seed catalogues and configuration files (built
// here through the store, and written out as the seed corpus on request), and the inputs kept
// from fuzzing under tests/data/fuzz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browse/sort.h"
#include "catalog/companion.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/store.h"
#include "cli/subcommands.h"
#include "support/catalog_fixture.h"
#include "support/fuzz_checks.h"
#include "support/fuzz_command_line.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;
using catalog::Bytes;
using support::DirSpec;
using support::FileSpec;
using support::VolumeSpec;

// Ends each problem line with a newline, so an empty list gives "". The tests compare the result
// with "" and thereby print all the problems when one fails.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// Writes the seed when VEXA_FUZZ_SEED_DIR names a directory (fuzz/run.sh seeds sets it).
void WriteSeed(const std::string& target, const std::string& name, const std::string& bytes) {
  // An unset and an empty variable both mean no seeds are wanted, so an ordinary test run writes
  // nothing.
  const char* dir = std::getenv("VEXA_FUZZ_SEED_DIR");
  if (dir == nullptr || *dir == '\0') return;
  const fs::path path = fs::path(dir) / target / ("seed-" + name);
  // An output stream does not create missing folders, so the target's folder has to exist before
  // the file is opened.
  fs::create_directories(path.parent_path());
  // Binary mode keeps the bytes as they are, and a seed of the same name from an earlier run is
  // replaced.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream-buffer iterator takes raw bytes. A formatted read would skip white space, which is
  // part of these inputs.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<FileSpec> Files(const std::string& stem, int count, std::int32_t size) {
  std::vector<FileSpec> files;
  for (int i = 1; i <= count; ++i) {
    // The remainders keep every date valid: years 1990 to 2019, months 1 to 12, and days 1 to 28,
    // which exist in each month. File 1 gets 1991, 2, 2.
    files.push_back(
        {stem + std::to_string(i) + ".DAT", size * i, support::PackDateTime(1990 + i % 30, 1 + i % 12, 1 + i % 28)});
  }
  return files;
}

struct SeedCatalog {
  const char* name;
  std::vector<VolumeSpec> volumes;
  // Slots are numbered from 1 across the whole catalogue, and a volume's own entry takes one
  // before its root files. In "odd-slots-comments" slot 1 is the volume and slot 3 is R2.DAT.
  std::vector<int> commentSlots;
  catalog::SortOrder order;
  // Bit 0 decides whether the encoded sort state is joined to the input; the whole byte also goes
  // to JoinCatalogInput. Every seed below with an order other than kUnsorted sets bit 0.
  std::uint8_t flags;
};

std::vector<SeedCatalog> SeedCatalogs() {
  std::vector<VolumeSpec> many;
  // Each volume takes four slots, its own entry and three files, so the forty fill 160. The
  // comment slots 7, 70 and 150 of the last seed must stay within that.
  for (int v = 1; v <= 40; ++v) many.push_back({"DISK" + std::to_string(v), v * 10, Files("F", 3, 100), {}});
  return {
      {"empty", {}, {}, catalog::SortOrder::kUnsorted, 0},
      {"volume-entry-only", {{"LONELY", 360, {}, {}}}, {}, catalog::SortOrder::kUnsorted, 0},
      {"odd-slots-comments", {{"ODD", 12, Files("R", 2, 7), {}}}, {1, 3}, catalog::SortOrder::kUnsorted, 0},
      {"nested-dirs",
       {{"WORK 1",
         700,
         Files("ROOT", 3, 50),
         {{"DOCS", Files("D", 2, 9)}, {"EMPTY", {}}, {"SRC", Files("S", 4, 11)}, {"SRC\\LIB", Files("L", 3, 13)}}}},
       {2, 6, 9, 14},
       catalog::SortOrder::kName,
       1},
      {"three-volumes-by-date",
       {{"ALPHA", 1, Files("A", 4, 3), {{"X", Files("X", 2, 5)}}},
        {"BETA", 2, {}, {{"Y", Files("Y", 3, 1)}}},
        {"GAMMA", 3, Files("G", 1, 8), {}}},
       {1, 5, 15},
       catalog::SortOrder::kDate,
       1},
      {"by-volume-tight-heap",
       {{"ONE", 5, Files("P", 3, 2), {{"SUB", Files("Q", 2, 4)}}}, {"TWO", 6, Files("T", 2, 6), {}}},
       {4},
       catalog::SortOrder::kVolumeName,
       1 | 2 | (4 << 2)},
      {"forty-volumes-by-size", many, {7, 70, 150}, catalog::SortOrder::kSize, 1},
  };
}

// Each seed is a catalogue built the way cataloguing builds it, in the files a save writes.
TEST(FuzzSeeds, CataloguesBuiltThroughTheStoreLoadSoundly) {
  for (const SeedCatalog& seed : SeedCatalogs()) {
    SCOPED_TRACE(seed.name);
    // The volumes are added to a store shared by all the seeds, so without this a seed would be
    // built on top of what the one before left there.
    support::ResetCatalogForTest();
    for (const VolumeSpec& volume : seed.volumes) ASSERT_TRUE(support::AddTestVolume(volume));
    // Comments come after all the volumes because a slot has to be filled before a note can be
    // attached to it.
    for (int slot : seed.commentSlots) ASSERT_TRUE(support::AttachTestComment(slot, "note on " + std::to_string(slot)));
    ASSERT_TRUE(support::CatalogIsSound());
    // Sorting has to come before the sort state is encoded below, as that is read from SortKind
    // and SortIndex as they stand.
    if (seed.order != catalog::SortOrder::kUnsorted) browse::SortBy(seed.order);
    const catalog::CatalogImage image = catalog::TakeCatalogImage();
    // The seed without volumes has an empty index part, not an encoded index that counts no slots.
    const Bytes index = seed.volumes.empty() ? Bytes{} : catalog::EncodeIndexFile(image);
    const Bytes sort = catalog::EncodeSortState(catalog::SortKind, catalog::SortIndex, catalog::SlotCount);
    const Bytes input = support::JoinCatalogInput(seed.flags, index, (seed.flags & 1) != 0 ? sort : Bytes{},
                                                  catalog::EncodeDataFile(image));
    // Starts as the opposite of what is expected, so a check that never sets it fails the test.
    bool accepted = false;
    EXPECT_EQ(Joined(support::CheckCatalogLoad(input, &accepted)), "");
    EXPECT_TRUE(accepted);
    if (seed.order != catalog::SortOrder::kUnsorted) {
      EXPECT_EQ(catalog::SortKind, seed.order) << "the sort state was not taken";
    }
    WriteSeed("catalog_loader", seed.name, std::string(input.begin(), input.end()));
  }
  support::ResetCatalogForTest();
}

// The offset of slot s's FileRec in the data file (two to a file-pair record).
std::size_t FileRecOffset(int s) {
  // Slots count from 1 and pairs from 0. Slot 6 gives i = 5: record 2, second half, so 2 *
  // kDataRecordSize + 1 + sizeof(FileRec). The 1 steps over the record's kind-code byte. Slot 0 is
  // not valid here, as the unsigned value would wrap round.
  const auto i = static_cast<std::size_t>(s - 1);
  return (i / 2) * catalog::kDataRecordSize + 1 + (i % 2) * sizeof(catalog::FileRec);
}

// A few damaged files of each kind: refused with the previous catalogue kept. They go to the
// seed corpus too, as starting points next to the refusals.
TEST(FuzzSeeds, DamagedCataloguesAreRefusedAndChangeNothing) {
  support::ResetCatalogForTest();
  ASSERT_TRUE(support::AddTestVolume({"V", 1, Files("A", 3, 1), {{"D", Files("B", 2, 1)}}}));
  const catalog::CatalogImage image = catalog::TakeCatalogImage();
  const Bytes index = catalog::EncodeIndexFile(image);
  const Bytes data = catalog::EncodeDataFile(image);
  // One byte to overwrite in one of the two files; the other file stays as encoded.
  struct Case {
    const char* name;
    bool inIndex;
    std::size_t at;  // byte offset in that file
    std::uint8_t value;
  };
  // The slot count is little-endian in bytes 1 and 2 of the index, so 0x7F in byte 2 makes it at
  // least 127 * 256 = 32512, whatever the low byte holds. The FileRec cases make slot 1's record
  // give its slot as 9, and make slot 6 link to slot 7.
  const Case cases[] = {
      {"slot-count-above-4000", true, 2, 0x7F},
      {"volume-run-not-from-slot-1", true, catalog::kIndexRecordSize + 1, 2},
      {"record-names-other-slot", false, FileRecOffset(1) + 2, 9},
      {"chain-link-upwards", false, FileRecOffset(6), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh copies for each case, so that an input carries one damaged byte and a refusal can be
    // put down to it.
    Bytes badIndex = index;
    Bytes badData = data;
    (c.inIndex ? badIndex : badData)[c.at] = c.value;
    const Bytes input = support::JoinCatalogInput(0, badIndex, {}, badData);
    bool accepted = true;
    EXPECT_EQ(Joined(support::CheckCatalogLoad(input, &accepted)), "");
    EXPECT_FALSE(accepted);
    WriteSeed("catalog_loader", std::string("damaged-") + c.name, std::string(input.begin(), input.end()));
  }
  support::ResetCatalogForTest();
}

// Kind-code bytes other than ours are not damage: the catalogue loads as it stands, and the
// seeds start the fuzzer off with such first bytes.
TEST(FuzzSeeds, ForeignKindCodesAreAcceptedAndLoad) {
  support::ResetCatalogForTest();
  ASSERT_TRUE(support::AddTestVolume({"V", 1, Files("A", 3, 1), {{"D", Files("B", 2, 1)}}}));
  // The comment gives the data file a comment record, which the last case below overwrites.
  ASSERT_TRUE(support::AttachTestComment(2, "kept"));
  const catalog::CatalogImage image = catalog::TakeCatalogImage();
  const Bytes index = catalog::EncodeIndexFile(image);
  const Bytes data = catalog::EncodeDataFile(image);
  // `record` counts whole records from 0 in the chosen file. Its first byte is the kind code, so
  // the offset is the record number times that file's record size.
  const struct {
    const char* name;
    bool inIndex;
    std::size_t record;
    std::uint8_t value;
  } cases[] = {
      {"header", true, 0, 9},
      {"volume-record", true, 1, 0},
      {"file-pair", false, 0, 7},
      {"directory-record", false, 4, 0xFF},
      {"comment-record", false, 5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes otherIndex = index;
    Bytes otherData = data;
    if (c.inIndex) {
      // The checked at() throws if a record number lies past the end, so a change to the catalogue
      // above shows up as a failure and not as a stray write.
      otherIndex.at(c.record * catalog::kIndexRecordSize) = c.value;
    } else {
      otherData.at(c.record * catalog::kDataRecordSize) = c.value;
    }
    const Bytes input = support::JoinCatalogInput(0, otherIndex, {}, otherData);
    bool accepted = false;
    EXPECT_EQ(Joined(support::CheckCatalogLoad(input, &accepted)), "");
    EXPECT_TRUE(accepted);
    // Encoding the loaded catalogue gives the original data file again, our own kind codes
    // included, so a foreign code is not carried through a load and save.
    EXPECT_EQ(catalog::EncodeDataFile(catalog::TakeCatalogImage()), data);
    WriteSeed("catalog_loader", std::string("foreign-kind-") + c.name, std::string(input.begin(), input.end()));
  }
  support::ResetCatalogForTest();
}

// Companions of the fixed catalogue, sound and not: each checked, and written as a seed. The
// flags of some put the sums right, so the fuzzer starts behind them too.
TEST(FuzzSeeds, CompanionsOfTheFixedCatalogueLoadSoundly) {
  const support::CompanionFuzzFiles files = support::CompanionFuzzCatalogue();
  // One entry per slot; the fixed catalogue needs at least five, as indexes up to 4 are used
  // below.
  std::vector<catalog::ExtraRef> extras(static_cast<std::size_t>(files.slotCount));
  for (std::size_t i = 0; i < extras.size(); ++i) {
    catalog::EntryExtra extra;
    extra.hostName = "Entry \xC3\xA9 " + std::to_string(i);
    // 5 GiB plus the index: too large for 32 bits, so a size cut short on the way would show.
    extra.size = 5368709120 + static_cast<std::int64_t>(i);
    extra.mtimeSeconds = 1700000000;
    extra.mtimeNanoseconds = 123;
    if (i == 0) extra.fsUuid = "6f1c2b7e-0d5a-4c1e-9a7b-2f3e4d5c6b7a";
    if (i == 3) extra.hostPath = "My Documents";
    extras[i] = catalog::ExtraRef(extra);
  }
  const Bytes every = catalog::EncodeCompanion(files.index, files.data, extras);
  std::vector<catalog::ExtraRef> some = extras;
  // A null reference stands for a slot without extra facts, which the "some-absent" case expects
  // to be accepted.
  some[1] = nullptr;
  some[4] = nullptr;
  Bytes otherData = files.data;
  // One flipped bit is enough to make the companion encoded next belong to a different data file
  // than the one it is checked against.
  otherData[5] ^= 1;
  const Bytes foreign = catalog::EncodeCompanion(files.index, otherData, extras);
  Bytes version2 = every;
  version2[8] = 2;
  const Bytes cut(every.begin(), every.begin() + static_cast<std::ptrdiff_t>(every.size() / 2));
  const std::string text = "Letter to Grandma.docx\n";
  // `used` is the expected outcome. The foreign companion is taken with flags 3 but not with 0 or
  // 2, while the cut one and the one of version 2 stay refused with flags 1.
  const struct {
    const char* name;
    std::uint8_t flags;
    Bytes companion;
    bool used;
  } cases[] = {
      {"every-field", 0, every, true},
      {"some-absent", 0, catalog::EncodeCompanion(files.index, files.data, some), true},
      {"resealed", 3, every, true},
      {"foreign", 0, foreign, false},
      {"foreign-made-to-belong", 3, foreign, true},
      {"foreign-header-only", 2, foreign, false},
      {"cut-resealed", 1, cut, false},
      {"version-2", 1, version2, false},
      {"text-file", 0, Bytes(text.begin(), text.end()), false},
      {"empty", 0, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes input = support::JoinCompanionInput(c.flags, c.companion);
    // Starts as the opposite of the case's expectation, so the comparison below passes only if the
    // check has set it.
    bool used = !c.used;
    EXPECT_EQ(Joined(support::CheckCompanionLoad(input, &used)), "");
    EXPECT_EQ(used, c.used);
    WriteSeed("companion_reader", c.name, std::string(input.begin(), input.end()));
  }
  support::ResetCatalogForTest();
}

// No parsed values are compared here: short, out-of-range and non-numeric files must all pass
// CheckConfigParse without a problem, just as the well-formed ones do.
TEST(FuzzSeeds, ConfigurationFilesParseSoundly) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"defaults", "C:\\CATALOG\r\nCAT\r\nB\r\nN\r\n2\r\n3\r\n"},
      {"lf-only", "E:\\X\nMINE\nC\nS\n3\n1\n"},
      {"no-drive", "\\CATS\r\nCAT\r\nB\r\nB\r\n 4 \r\n+2\r\n"},
      {"out-of-range", "C:\\C\r\nCAT\r\nB\r\nQ\r\n9\r\n-7\r\n"},
      {"not-a-number", "D:\\X\r\nCAT\r\nA\r\nY\r\nLPT\r\n1\r\n"},
      {"too-short", "D:\\X\r\nCAT\r\n"},
      {"no-final-line-end", "C:\\A\r\nB\r\nC\r\nY\r\n1\r\n1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Joined(support::CheckConfigParse(c.bytes)), "");
    WriteSeed("config_reader", c.name, c.bytes);
  }
}

// Command lines of every subcommand, accepted and refused: each checked, and written as a seed.
// Selectors 0..3 name find, volumes, export and catalog; 0x80 takes the word from the line.
TEST(FuzzSeeds, CommandLinesReadSoundly) {
  // `accepted` tells whether parsing should leave the error text empty. With selector 0x80 the
  // first argument is the subcommand word itself.
  const struct {
    const char* name;
    std::uint8_t selector;
    std::vector<std::string> arguments;
    bool accepted;
  } cases[] = {
      {"find-pattern", 0, {"*.TXT"}, true},
      {"find-every-option", 0, {"--long", "--volume", "DISK 1", "--print0", "--catalog=/tmp/c/CAT", "x*", "--", "-y"}, true},
      {"find-abbreviated", 0, {"--com", "--vol=A", "note"}, true},
      {"find-ambiguous", 0, {"--l", "x"}, false},
      {"volumes-help", 1, {"--help"}, true},
      {"volumes-short-option", 1, {"-h"}, false},
      {"export-json", 2, {"--format", "json", "--volume="}, true},
      {"export-value-missing", 2, {"--format"}, false},
      {"catalog-update", 3, {"--update", "--label", "WORK", "/home/u/work"}, true},
      {"catalog-unknown", 3, {"/tree", "--force"}, false},
      {"catalog-flag-with-value", 3, {"--update=yes", "/tree"}, false},
      {"word-unknown", 0x80, {"serve", "--port", "8080"}, true},
      {"word-find", 0x80, {"find", "--labels", "\xff\x1b[31m"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes input = support::JoinCommandLineInput(c.selector, c.arguments);
    EXPECT_EQ(Joined(support::CheckCommandLineParse(input)), "");
    // The words are taken back out of the joined input, so the parser sees what the seed's bytes
    // stand for and not the table's own strings.
    std::vector<std::string> words = support::SplitCommandLineInput(input);
    ASSERT_GE(words.size(), 2U);
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, which must not be changed or moved until the
    // parser has run.
    for (std::string& word : words) argv.push_back(word.data());
    cli::ParsedOptions parsed;
    // Where no subcommand comes back, `accepted` is not compared, and the check above is the whole
    // test of that line.
    if (cli::ParseSubcommand(static_cast<int>(argv.size()), argv.data(), parsed) != nullptr) {
      EXPECT_EQ(parsed.error.empty(), c.accepted) << parsed.error;
    }
    WriteSeed("command_line", c.name, std::string(input.begin(), input.end()));
  }
}

// Inputs kept from fuzzing replay without a broken promise: any a fuzzer failed on, and ones it
// found that reach rare outcomes (a heap too small for the new catalogue, refused sort states,
// odd number lines).
TEST(FuzzRegressions, KeptInputsReplayClean) {
  const fs::path root = fs::path(VEXA_TEST_DATA_DIR) / "fuzz";
  // Counts the files over all targets, so that a wrong data path cannot pass for want of inputs.
  int replayed = 0;
  for (const char* target : {"catalog_loader", "companion_reader", "config_reader", "command_line"}) {
    const fs::path dir = root / target;
    // A target without kept inputs need not have a folder.
    if (!fs::is_directory(dir)) continue;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
    // A directory is listed in no fixed order; sorting makes every run replay the files in the
    // same one.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.string());
      const std::string bytes = ReadBytes(file);
      // The view only points into `bytes`, which therefore has to live until the check is done.
      const catalog::ByteView view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      // A std::string makes the comparisons below compare text, where two char pointers would
      // compare addresses.
      const std::string name = target;
      // The last branch takes every name not matched before it, so a target added to the list
      // above needs its own branch here or its files are parsed as configuration. Whether an input
      // is accepted is not asked, only whether the check reports a problem.
      const std::string problems = name == "catalog_loader"     ? Joined(support::CheckCatalogLoad(view))
                                   : name == "companion_reader" ? Joined(support::CheckCompanionLoad(view))
                                   : name == "command_line"     ? Joined(support::CheckCommandLineParse(view))
                                                                : Joined(support::CheckConfigParse(bytes));
      EXPECT_EQ(problems, "");
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "no kept inputs under " << root;
  support::ResetCatalogForTest();
}

}  // namespace
}  // namespace vexa
