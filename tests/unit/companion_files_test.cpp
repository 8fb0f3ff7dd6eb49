// The companion file beside real catalogue files: the 1988 files byte for byte the same with and
// without it, its round trip through save and load, backups, removal, damaged and foreign
// companions ignored, failed saves and loads, and the recovery copy.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalog/companion.h"
#include "catalog/file_guard.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/record_heap.h"
#include "catalog/recovery_copy.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "console/errors.h"
#include "console/frames.h"
#include "platform/console.h"
#include "platform/dos_faults.h"
#include "settings/settings.h"
#include "support/catalog_fixture.h"
#include "support/shell_fixture.h"

namespace vexa::catalog {
namespace {

using support::AddTestVolume;
using support::AttachTestComment;
using support::CatalogIsSound;
namespace fs = std::filesystem;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

const std::int32_t kTime = support::PackDateTime(2023, 11, 14, 22, 13, 20);

// 1 [PHOTOS]  2 LETTER~1.DOC  3 LETTER~2.DOC  4 [MYLETT~1]  5 NOTES.TXT  6 [OLD]  7 BIG.MKV
void BuildCatalogue() {
  ASSERT_TRUE(AddTestVolume({"PHOTOS",
                             900,
                             {{"LETTER~1.DOC", 10, kTime}, {"LETTER~2.DOC", 20, kTime}},
                             {{"MYLETT~1", {{"NOTES.TXT", 30, kTime}}}, {"OLD", {{"BIG.MKV", 2147483647, kTime}}}}}));
  ASSERT_TRUE(AttachTestComment(2, "for Grandma"));
  ASSERT_EQ(SlotCount, 7);
}

EntryExtra Named(std::string hostName, std::int64_t size = 0) {
  EntryExtra extra;
  extra.hostName = std::move(hostName);
  extra.size = size;
  extra.mtimeSeconds = 1700000000;
  extra.mtimeNanoseconds = 250000000;
  return extra;
}

// What the walk gives the entries of BuildCatalogue (slot 6 has none: read by an older walk).
std::vector<ExtraRef> Extras() {
  EntryExtra volume;
  volume.fsUuid = "6f1c2b7e-0d5a-4c1e-9a7b-2f3e4d5c6b7a";
  volume.mountPath = "/media/user/Photos";
  volume.fsLabel = "Photos";
  EntryExtra letters = Named("My Letters");
  letters.hostPath = "My Letters";
  letters.shortName = "MYLETT~1";
  std::vector<ExtraRef> extras;
  extras.emplace_back(volume);
  extras.emplace_back(Named("Letter to Grandma.docx", 10));
  extras.emplace_back(Named("Letter to Aunt.docx", 20));
  extras.emplace_back(letters);
  extras.emplace_back(Named("notes.txt", 30));
  extras.emplace_back(nullptr);
  extras.emplace_back(Named("Big \xC3\xA9t\xC3\xA9 video.mkv", 5368709120));
  return extras;
}

void GiveExtras(const std::vector<ExtraRef>& extras) {
  for (std::size_t i = 0; i < extras.size(); ++i) SlotTable[i + 1].extra = extras[i];
}

// The extras of the slots in memory, one per used slot.
std::vector<ExtraRef> ExtrasInMemory() {
  std::vector<ExtraRef> extras;
  for (int s = 1; s <= SlotCount; ++s) extras.push_back(SlotTable[static_cast<std::size_t>(s)].extra);
  return extras;
}

bool SameExtras(const std::vector<ExtraRef>& a, const std::vector<ExtraRef>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (static_cast<bool>(a[i]) != static_cast<bool>(b[i]) || (a[i] && !(*a[i] == *b[i]))) return false;
  }
  return true;
}

bool NoExtras() {
  for (int s = 1; s <= SlotCount; ++s) {
    if (SlotTable[static_cast<std::size_t>(s)].extra) return false;
  }
  return true;
}

// The catalogue in memory as its files hold it, extras aside.
std::string RecordBytes() {
  const CatalogImage image = TakeCatalogImage();
  const Bytes index = EncodeIndexFile(image);
  const Bytes data = EncodeDataFile(image);
  return std::string(index.begin(), index.end()) + "|" + std::string(data.begin(), data.end());
}

using Files = std::map<std::string, std::string>;

// A row of the message box's window: 51 columns.
std::string Padded(std::string text) {
  text.resize(51, ' ');
  return text;
}

class CompanionFiles : public support::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    support::ResetCatalogForTest();
    SetHeapFailureHandler(console::HeapErrorHandler);
  }
  void TearDown() override {
    dos::DisarmFault();
    support::ResetCatalogForTest();
    ShellTest::TearDown();
  }
  std::string Catalog() const { return root + "/CATALOG"; }
  std::string Read(std::string_view name) const { return ReadFile("CATALOG/" + std::string(name)); }
  bool Exists(std::string_view name) const { return fs::exists(Catalog() + "/" + std::string(name)); }
  void Write(std::string_view name, const std::string& bytes) const { WriteFile("CATALOG/" + std::string(name), bytes); }
  // Every file of the catalogue directory with its bytes.
  Files AllFiles() const {
    Files files;
    for (const auto& entry : fs::directory_iterator(Catalog())) {
      files[entry.path().filename().string()] = entry.is_directory() ? "<dir>" : Read(entry.path().filename().string());
    }
    return files;
  }
  // A fresh start that loads the catalogue (no question), on a blank screen without a box, as
  // the main menu leaves it before a command.
  bool Reload() {
    support::ResetCatalogForTest();
    SetHeapFailureHandler(console::HeapErrorHandler);
    crt::SetWindow(1, 1, 80, 25);
    crt::ClearWindow();
    console::MessageBoxOpen = false;
    return LoadCatalog(false);
  }
};

// ---- Golden bytes and round trip -------------------------------------------------------------

// Two saves of the same catalogue, the second with backups, once without extras and once with:
// every file of the 1988 family is byte for byte the same, and only the companion is added.
TEST_F(CompanionFiles, TheClassicFilesAreTheSameBytesWithAndWithoutTheCompanion) {
  for (const char autoLoad : {'B', 'Y'}) {
    SCOPED_TRACE(std::string("AutoLoad ") + autoLoad);
    settings::config.AutoLoad = autoLoad;
    std::map<bool, Files> saved;
    for (const bool withExtras : {false, true}) {
      fs::remove_all(Catalog());
      support::ResetCatalogForTest();
      BuildCatalogue();
      if (withExtras) GiveExtras(Extras());
      ASSERT_TRUE(SaveCatalog());
      ASSERT_TRUE(AttachTestComment(5, "changed since"));
      CatalogSaved = false;
      term.Type("y");
      ASSERT_TRUE(SaveCatalog());
      saved[withExtras] = AllFiles();
    }
    Files plain = saved[false];
    Files companion = saved[true];
    ASSERT_TRUE(companion.contains("CAT.LFN"));
    ASSERT_TRUE(companion.contains("CAT.LFB"));
    EXPECT_FALSE(plain.contains("CAT.LFN"));
    EXPECT_FALSE(plain.contains("CAT.LFB"));
    EXPECT_EQ(companion.contains("CAT.SRT"), autoLoad == 'B');
    companion.erase("CAT.LFN");
    companion.erase("CAT.LFB");
    EXPECT_TRUE(companion == plain) << "a 1988 file differs";
    // The backup companion belongs to the backup pair, the companion to the files.
    std::vector<ExtraRef> out;
    const auto bytes = [&](const std::string& name) { return BytesOf(saved[true].at(name)); };
    EXPECT_EQ(DecodeCompanion(bytes("CAT.LFN"), bytes("CAT.IND"), bytes("CAT.DAT"), 7, out).outcome,
              CompanionOutcome::kUsed);
    EXPECT_EQ(DecodeCompanion(bytes("CAT.LFB"), bytes("CAT.INB"), bytes("CAT.DAB"), 7, out).outcome,
              CompanionOutcome::kUsed);
  }
}

TEST_F(CompanionFiles, ASavedCompanionLoadsEveryExtraBackIntoItsSlot) {
  settings::config.AutoLoad = 'B';
  BuildCatalogue();
  GiveExtras(Extras());
  const std::string records = RecordBytes();
  ASSERT_TRUE(SaveCatalog());
  ASSERT_TRUE(Reload());
  EXPECT_EQ(RecordBytes(), records);
  EXPECT_TRUE(SameExtras(ExtrasInMemory(), Extras()));
  EXPECT_TRUE(CatalogHasHostNames());
  EXPECT_EQ(ShownSize(SlotTable[7].file->size, ExtraOf(7)), 5368709120);
  EXPECT_TRUE(CatalogIsSound());
  EXPECT_TRUE(term.ScriptDone()) << "nothing was shown that waits for a key";

  // Saved again after the load, with nothing changed: the same companion.
  const std::string companion = Read("CAT.LFN");
  CatalogSaved = false;
  term.Type("n");
  ASSERT_TRUE(SaveCatalog());
  EXPECT_EQ(Read("CAT.LFN"), companion);
}

TEST_F(CompanionFiles, ACatalogueWithoutACompanionLoadsAsBefore) {
  BuildCatalogue();
  const std::string records = RecordBytes();
  ASSERT_TRUE(SaveCatalog());
  EXPECT_FALSE(Exists("CAT.LFN"));
  ASSERT_TRUE(Reload());
  EXPECT_EQ(RecordBytes(), records);
  EXPECT_TRUE(NoExtras());
  EXPECT_FALSE(CatalogHasHostNames());
  EXPECT_TRUE(term.ScriptDone());
}

// ---- Companions that are not used --------------------------------------------------------------

// Each damaged or foreign companion: the load goes on, shows one line and takes a key, and the
// catalogue is exactly the one the 1988 files hold, with no extra; the companion is left as it is.
TEST_F(CompanionFiles, ADamagedOrForeignCompanionIsIgnoredAndTheCatalogueLoads) {
  BuildCatalogue();
  GiveExtras(Extras());
  ASSERT_TRUE(SaveCatalog());
  const std::string good = Read("CAT.LFN");
  const std::string records = RecordBytes();
  // An older program of the family saves the same catalogue with one more comment: its .DAT
  // changes, the companion beside it stays as it was.
  ASSERT_TRUE(AttachTestComment(3, "saved by another program"));
  const CatalogImage other = TakeCatalogImage();
  const Bytes otherData = EncodeDataFile(other);
  const Bytes otherIndex = EncodeIndexFile(other);
  const std::string otherRecords = RecordBytes();
  struct Case {
    const char* what;
    std::function<std::string(std::string)> spoil;
    bool otherFiles;
    const char* refusal;
  };
  const std::vector<Case> cases{
      {"files of another save", [](std::string c) { return c; }, true, "it belongs to another save"},
      {"cut in the header", [](std::string c) { return c.substr(0, 20); }, false, "it is damaged"},
      {"cut in a record", [](std::string c) { return c.substr(0, c.size() - 9); }, false, "it is damaged"},
      {"last byte gone", [](std::string c) { return c.substr(0, c.size() - 1); }, false, "it is damaged"},
      {"empty", [](std::string) { return std::string(); }, false, "it is damaged"},
      {"a bit inside a record", [](std::string c) { return c.replace(40, 1, 1, static_cast<char>(c[40] ^ 0x20)); }, false, "it is damaged"},
      {"a byte of the sum", [](std::string c) { c.back() ^= 0x01; return c; }, false, "it is damaged"},
      {"the magic", [](std::string c) { c[0] = 'W'; return c; }, false, "it is not a companion file"},
      {"a text file", [](std::string) { return std::string("long names\r\n"); }, false, "it is not a companion file"},
      {"a later version", [](std::string c) { c[8] = 2; return c; }, false, "version 2 is unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.otherFiles) {
      Write("CAT.DAT", std::string(otherData.begin(), otherData.end()));
      Write("CAT.IND", std::string(otherIndex.begin(), otherIndex.end()));
    }
    const std::string spoilt = c.spoil(good);
    Write("CAT.LFN", spoilt);
    term.Type("x");
    ASSERT_TRUE(Reload());
    EXPECT_TRUE(term.ScriptDone()) << "the line waits for a key";
    // The box's rows: " - Loading: CAT....", the line, the key prompt.
    EXPECT_EQ(term.Row(17).substr(3, 51), Padded(std::string(" - CAT.LFN ignored: ") + c.refusal)) << term.Dump();
    EXPECT_EQ(term.Row(18).substr(3, 27), "  Press any key to continue");
    EXPECT_EQ(RecordBytes(), c.otherFiles ? otherRecords : records);
    EXPECT_TRUE(NoExtras());
    EXPECT_TRUE(CatalogIsSound());
    EXPECT_TRUE(DataInMemory);
    EXPECT_EQ(dos::PendingIoResult(), 0);
    EXPECT_EQ(Read("CAT.LFN"), spoilt) << "a load never changes the companion";
    if (c.otherFiles) {
      support::ResetCatalogForTest();
      BuildCatalogue();
      GiveExtras(Extras());
      term.Type("n");
      ASSERT_TRUE(SaveCatalog());
    }
  }
}

// A load reads the companion into room at the end of the extras' pool; when it is not used
// (here a large one whose records hold bytes after the last one, or whose sum is wrong), that
// room goes back with it instead of staying held until some later load.
TEST_F(CompanionFiles, ARefusedCompanionLeavesNoRoomHeldInThePool) {
  BuildCatalogue();
  GiveExtras(Extras());
  ASSERT_TRUE(SaveCatalog());
  const std::string good = Read("CAT.LFN");
  const std::size_t large = 4u << 20;
  std::string padded = good.substr(0, good.size() - kCompanionTrailerSize) + std::string(large, '\0');
  const std::uint32_t crc = Crc32(ByteView(reinterpret_cast<const std::uint8_t*>(padded.data()), padded.size()));
  for (int i = 0; i < 4; ++i) padded.push_back(static_cast<char>(crc >> (8 * i)));
  std::string badSum = padded;
  badSum.back() ^= 0x01;
  for (const std::string* companion : {&padded, &badSum}) {
    SCOPED_TRACE(companion == &padded ? "bytes after the last record" : "a wrong sum");
    Write("CAT.LFN", *companion);
    term.Type("x");
    ASSERT_TRUE(Reload());
    EXPECT_EQ(term.Row(17).substr(3, 51), Padded(" - CAT.LFN ignored: it is damaged")) << term.Dump();
    EXPECT_TRUE(NoExtras());
    EXPECT_LT(detail::Extras().CapacityBytes(), large / 4) << "the room the companion was read into is still held";
  }
  Write("CAT.LFN", good);
  ASSERT_TRUE(Reload());
  EXPECT_FALSE(NoExtras());
  EXPECT_LT(detail::Extras().CapacityBytes(), large / 4);
}

// A companion that cannot be read as a file (a directory in its place, or no permission to
// open it as the family's files are opened) is ignored the same way.
TEST_F(CompanionFiles, ACompanionThatCannotBeReadIsIgnored) {
  BuildCatalogue();
  ASSERT_TRUE(SaveCatalog());
  const std::string records = RecordBytes();
  fs::create_directory(Catalog() + "/CAT.LFN");
  term.Type("x");
  ASSERT_TRUE(Reload());
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(term.Row(17).substr(3, 51), Padded(" - CAT.LFN ignored: it cannot be read")) << term.Dump();
  EXPECT_EQ(RecordBytes(), records);
  EXPECT_TRUE(NoExtras());
}

// ---- Saves: removal, backups, failures ----------------------------------------------------------

TEST_F(CompanionFiles, ASaveWithoutExtrasRemovesTheCompanionAndBackupsFollowThePair) {
  BuildCatalogue();
  GiveExtras(Extras());
  ASSERT_TRUE(SaveCatalog());
  const Files first = AllFiles();
  ASSERT_TRUE(first.contains("CAT.LFN"));

  // No extra left (a volume read by an older walk in its place): the save removes the companion,
  // and with backups it becomes the backup beside the previous .DAT and .IND.
  for (int s = 1; s <= SlotCount; ++s) SlotTable[static_cast<std::size_t>(s)].extra = nullptr;
  CatalogSaved = false;
  term.Type("y");
  ASSERT_TRUE(SaveCatalog());
  Files second = AllFiles();
  EXPECT_FALSE(second.contains("CAT.LFN"));
  EXPECT_EQ(second.at("CAT.LFB"), first.at("CAT.LFN"));
  EXPECT_EQ(second.at("CAT.DAB"), first.at("CAT.DAT"));

  // Backups again: the previous save had no companion, so neither has its backup.
  CatalogSaved = false;
  term.Type("y");
  ASSERT_TRUE(SaveCatalog());
  const Files third = AllFiles();
  EXPECT_FALSE(third.contains("CAT.LFB"));
  EXPECT_FALSE(third.contains("CAT.LFN"));
  EXPECT_EQ(third.at("CAT.INB"), second.at("CAT.IND"));

  // A stale companion left by something else goes with the next save that has no extras.
  Write("CAT.LFN", first.at("CAT.LFN"));
  CatalogSaved = false;
  term.Type("n");
  ASSERT_TRUE(SaveCatalog());
  EXPECT_FALSE(Exists("CAT.LFN"));
  for (const auto& entry : AllFiles()) {  // no scratch file; the save's lock file stays
    EXPECT_TRUE(!entry.first.starts_with(".vexa-") || entry.first == kLockFileName) << entry.first;
  }
  ASSERT_TRUE(Reload());
  EXPECT_TRUE(term.ScriptDone()) << "no line about a companion";
}

// A save in which any link, rename or removal fails puts everything back: the companion it was
// replacing, or the one it was removing, is there with its old bytes, and so are the others.
TEST_F(CompanionFiles, AFailedSaveLeavesTheCompanionAsItWas) {
  BuildCatalogue();
  GiveExtras(Extras());
  ASSERT_TRUE(SaveCatalog());
  const Files before = AllFiles();
  for (const bool removes : {false, true}) {
    for (const dos::FaultKind kind : {dos::FaultKind::Rename, dos::FaultKind::Remove}) {
      int n = 1;
      for (; n < 50; ++n) {
        SCOPED_TRACE(std::string(removes ? "removing" : "replacing") + " the companion, " + dos::FaultKindName(kind) +
                     " " + std::to_string(n) + " fails");
        GiveExtras(Extras());
        if (removes) GiveExtras(std::vector<ExtraRef>(7));
        SlotTable[2].extra = removes ? nullptr : ExtraRef(Named("Renamed letter.docx", 10));
        CatalogSaved = false;
        term.Type("n ");
        dos::ArmFault({kind, n, EIO, false, {}});
        const bool saved = SaveCatalog();
        const bool hit = dos::FaultWasHit();
        dos::DisarmFault();
        if (!hit) {
          EXPECT_TRUE(saved);
          term.ReadKey();  // the key for an error box that did not come
          break;
        }
        EXPECT_FALSE(saved);
        EXPECT_TRUE(term.ScriptDone()) << "the error was shown";
        const Files after = AllFiles();
        for (const auto& [name, bytes] : after) {
          EXPECT_TRUE(before.contains(name) && before.at(name) == bytes) << name << " changed or appeared";
        }
        EXPECT_EQ(after.size(), before.size());
        EXPECT_FALSE(CatalogSaved);
      }
      // Links and renames: of DAT, LFN and IND at least; the one removal is the companion's.
      if (kind == dos::FaultKind::Rename) {
        EXPECT_GT(n, 3);
      } else {
        EXPECT_EQ(n, removes ? 2 : 1);
      }
      // The save that went through is undone for the next round.
      for (const auto& [name, bytes] : before) Write(name, bytes);
      ResetFileGuardState();  // these are this run's own files again, not another run's save
    }
  }
}

TEST_F(CompanionFiles, ACompanionThatIsNoRegularFileStopsTheSaveBeforeAnythingIsWritten) {
  BuildCatalogue();
  GiveExtras(Extras());
  ASSERT_TRUE(SaveCatalog());
  fs::remove(Catalog() + "/CAT.LFN");
  fs::create_directory(Catalog() + "/CAT.LFN");
  const Files before = AllFiles();
  CatalogSaved = false;
  term.Type("n ");
  EXPECT_FALSE(SaveCatalog());
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(term.Row(14).substr(27, 32), " - CAT.LFN is not a regular file") << term.Dump();
  EXPECT_TRUE(AllFiles() == before);
}

// ---- Heap and recovery copy -----------------------------------------------------------------------

// A load too big for the heap puts the previous catalogue back, extras and all.
TEST_F(CompanionFiles, ALoadThatDoesNotFitKeepsThePreviousCatalogueWithItsExtras) {
  support::VolumeSpec big{"BIG", 1, {}, {}};
  for (int i = 0; i < 300; ++i) big.rootFiles.push_back({"F" + std::to_string(i), i, kTime});
  ASSERT_TRUE(AddTestVolume(big));
  const CatalogImage bigImage = TakeCatalogImage();
  const Bytes bigIndex = EncodeIndexFile(bigImage);
  const Bytes bigData = EncodeDataFile(bigImage);
  Write("CAT.IND", std::string(bigIndex.begin(), bigIndex.end()));
  Write("CAT.DAT", std::string(bigData.begin(), bigData.end()));

  support::ResetCatalogForTest();
  SetHeapBudget(sizeof(FileRec) * 301 - 1);
  ResetCatalogState();
  SetHeapFailureHandler(console::HeapErrorHandler);
  BuildCatalogue();
  GiveExtras(Extras());
  const std::string records = RecordBytes();
  term.Type("y ");  // the data-loss question, then the heap error's key
  EXPECT_FALSE(LoadCatalog(false));
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(RecordBytes(), records);
  EXPECT_TRUE(SameExtras(ExtrasInMemory(), Extras()));
  EXPECT_TRUE(CatalogIsSound());
}

TEST_F(CompanionFiles, TheRecoveryCopyCarriesTheCompanion) {
  BuildCatalogue();
  GiveExtras(Extras());
  CatalogSaved = false;
  const RecoveryCopy copy = WriteRecoveryCopy();
  ASSERT_TRUE(copy.written) << copy.reason;
  EXPECT_TRUE(Exists("CATR.LFN"));
  settings::config.CatalogName = "CATR";
  ASSERT_TRUE(Reload());
  EXPECT_TRUE(SameExtras(ExtrasInMemory(), Extras()));

  // Without extras a copy has no companion, and a name whose companion is taken is not used.
  support::ResetCatalogForTest();
  settings::config.CatalogName = "CAT";
  BuildCatalogue();
  CatalogSaved = false;
  Write("CATR1.LFN", "someone's file");
  const RecoveryCopy plain = WriteRecoveryCopy();
  ASSERT_TRUE(plain.written);
  EXPECT_EQ(plain.name, "CATR2");
  EXPECT_FALSE(Exists("CATR2.LFN"));
  EXPECT_EQ(Read("CATR1.LFN"), "someone's file");
}

}  // namespace
}  // namespace vexa::catalog
