// The save beside other runs: files another run wrote since the load are never overwritten, a
// save while another run holds the catalogue directory's lock is refused, and neither check
// stands in the way of this run's own saves or of a catalogue that is gone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "catalog/file_guard.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "console/frames.h"
#include "platform/console.h"
#include "platform/dos_faults.h"
#include "platform/dos_shared.h"
#include "support/catalog_fixture.h"
#include "support/shell_fixture.h"

namespace vexa {
namespace {

using namespace catalog;
namespace fs = std::filesystem;

class SaveGuardScreen : public support::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    support::ResetCatalogForTest();
    ResetFileGuardState();
  }
  void TearDown() override {
    support::ResetCatalogForTest();
    ResetFileGuardState();
    ShellTest::TearDown();
  }

  // The bytes of a catalogue of `volumes` one-file volumes (data file, then index file).
  static std::pair<std::string, std::string> CatalogueBytes(int volumes) {
    support::ResetCatalogForTest();
    for (int v = 1; v <= volumes; ++v)
      EXPECT_TRUE(support::AddTestVolume({"V" + std::to_string(v), v, {{"F.TXT", v}}, {}}));
    const CatalogImage image = TakeCatalogImage();
    const Bytes data = EncodeDataFile(image);
    const Bytes index = EncodeIndexFile(image);
    support::ResetCatalogForTest();
    return {std::string(data.begin(), data.end()), std::string(index.begin(), index.end())};
  }
  void WriteCatalogue(int volumes) {
    const auto [data, index] = CatalogueBytes(volumes);
    WriteFile("CATALOG/CAT.DAT", data);
    WriteFile("CATALOG/CAT.IND", index);
  }
  // Another run's save of a catalogue (from CatalogueBytes): new files put in place by renaming,
  // as a save replaces them.
  void AnotherRunSaves(const std::pair<std::string, std::string>& files) {
    const auto& [data, index] = files;
    WriteFile("CATALOG/new.dat", data);
    WriteFile("CATALOG/new.ind", index);
    fs::rename(root + "/CATALOG/new.dat", root + "/CATALOG/CAT.DAT");
    fs::rename(root + "/CATALOG/new.ind", root + "/CATALOG/CAT.IND");
  }
  static void FreshScreen() {
    crt::SetWindow(1, 1, 80, 25);
    crt::SetTextAttribute(0x07);
    crt::ClearWindow();
    console::MessageBoxOpen = false;
  }
  // The error box's rows 14..16 as shown while its key was awaited.
  void ExpectErrorBox(const std::string& first, const std::string& second) const {
    const auto row = [&](int r) { return term.Row(r).substr(27, 51); };
    auto padded = [](std::string text) {
      text.resize(51, ' ');
      return text;
    };
    EXPECT_EQ(row(14), padded(first)) << term.Dump();
    EXPECT_EQ(row(15), padded(second)) << term.Dump();
    EXPECT_EQ(row(16), padded("  Press any key to continue")) << term.Dump();
  }
  std::string Files() const { return ReadFile("CATALOG/CAT.DAT") + "|" + ReadFile("CATALOG/CAT.IND"); }
  // A save (no backups) refused because CAT.DAT changed since it was loaded, the files on disk
  // left as `theirs`.
  void ExpectSaveRefusedAsChanged(const std::string& theirs) {
    FreshScreen();
    term.Type("nx");  // no backups; the key for the error box
    EXPECT_FALSE(SaveCatalog());
    EXPECT_TRUE(term.ScriptDone());
    ExpectErrorBox(" - CAT.DAT changed since it was loaded:", "   saving would overwrite it. Nothing was saved.");
    EXPECT_EQ(Files(), theirs);
  }
};

TEST_F(SaveGuardScreen, FilesChangedSinceTheLoadAreNeverOverwritten) {
  const auto other = CatalogueBytes(3);
  WriteCatalogue(1);
  ASSERT_TRUE(LoadCatalog(false));
  ASSERT_TRUE(support::AddTestVolume({"MINE", 1, {{"M.TXT", 1}}, {}}));
  AnotherRunSaves(other);
  const std::string theirs = Files();
  ExpectSaveRefusedAsChanged(theirs);
  EXPECT_FALSE(CatalogSaved);
  EXPECT_EQ(SlotCount, 4);  // the work in memory is kept
}

// Another run's save that lands while the load is reading (here: before its first read) is no
// version this run loaded: the guard remembers the files the load had open, not what the names
// hold once it is done, so the save that follows refuses to overwrite them.
TEST_F(SaveGuardScreen, FilesReplacedWhileTheLoadReadsAreNeverOverwritten) {
  const auto other = CatalogueBytes(3);
  WriteCatalogue(1);
  dos::ArmFault({.kind = dos::FaultKind::Read, .nth = 1, .error = 0, .sticky = false,
                 .before = [&] { AnotherRunSaves(other); }});
  const bool loaded = LoadCatalog(false);
  const bool replacedDuringLoad = dos::FaultWasHit();
  dos::DisarmFault();
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(replacedDuringLoad);
  EXPECT_EQ(SlotCount, 2);  // the version that was open: one volume and its file
  const std::string theirs = Files();
  ExpectSaveRefusedAsChanged(theirs);
}

// What a save put in place is what the next save checks against: files another run saved after
// it are never overwritten, in a catalogue made by this run's first save or saved over again.
TEST_F(SaveGuardScreen, FilesChangedSinceThisRunsSaveAreNeverOverwritten) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "saved over files that were there" : "a first save, the files made");
    support::ResetCatalogForTest();
    ResetFileGuardState();
    fs::remove_all(root + "/CATALOG");
    fs::create_directories(root + "/CATALOG");
    if (existed) WriteCatalogue(1);
    ASSERT_TRUE(support::AddTestVolume({"MINE", 1, {{"M.TXT", 1}}, {}}));
    FreshScreen();
    term.Type(existed ? "n" : "");
    ASSERT_TRUE(SaveCatalog());
    const auto other = CatalogueBytes(3);  // empties the store: the work is made again below
    AnotherRunSaves(other);
    const std::string theirs = Files();
    ASSERT_TRUE(support::AddTestVolume({"MORE", 1, {}, {}}));
    ExpectSaveRefusedAsChanged(theirs);
  }
}

TEST_F(SaveGuardScreen, ASaveWhileAnotherRunHoldsTheLockIsRefused) {
  WriteCatalogue(1);
  ASSERT_TRUE(LoadCatalog(false));
  ASSERT_TRUE(support::AddTestVolume({"MINE", 1, {}, {}}));
  const std::string before = Files();
  int held[2];
  int done[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  if (child == 0) {
    dos::DirectoryLock lock;
    const bool got = lock.Acquire("C:\\CATALOG", kLockFileName, 0) == dos::LockResult::kHeld;
    char c = got ? 'y' : 'n';
    (void)!write(held[1], &c, 1);
    (void)!read(done[0], &c, 1);
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(held[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  FreshScreen();
  term.Type("nx");
  EXPECT_FALSE(SaveCatalog());
  ExpectErrorBox(" - CAT.DAT is being saved by another run", "   of Vexa: try the save again.");
  EXPECT_EQ(Files(), before);
  (void)!write(done[1], "x", 1);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {held[0], held[1], done[0], done[1]}) close(fd);
  FreshScreen();
  term.Type("n");
  EXPECT_TRUE(SaveCatalog());  // the lock is free again
  EXPECT_NE(Files(), before);
}

// A directory the full-screen program alone used has no lock file: its save makes one and holds
// it, so that a command-line run starting meanwhile waits instead of saving over it.
TEST_F(SaveGuardScreen, ASaveMakesTheLockFileAndHoldsIt) {
  WriteCatalogue(1);
  ASSERT_FALSE(fs::exists(root + "/CATALOG/.vexa-lock"));
  ASSERT_TRUE(LoadCatalog(false));
  ASSERT_TRUE(support::AddTestVolume({"MINE", 1, {}, {}}));
  FreshScreen();
  term.Type("n");
  EXPECT_TRUE(SaveCatalog());
  EXPECT_TRUE(fs::is_regular_file(root + "/CATALOG/.vexa-lock"));
  dos::DirectoryLock lock;  // the lock file the runs take
  EXPECT_EQ(lock.Acquire("C:\\CATALOG", kLockFileName, 0, dos::DirectoryLock::Missing::kGoWithout),
            dos::LockResult::kHeld);
}

TEST_F(SaveGuardScreen, OwnSavesAndAVanishedCatalogueAreNoConflict) {
  WriteCatalogue(1);
  ASSERT_TRUE(LoadCatalog(false));
  ASSERT_TRUE(support::AddTestVolume({"MINE", 1, {}, {}}));
  term.Type("n");
  EXPECT_TRUE(SaveCatalog());
  ASSERT_TRUE(support::AddTestVolume({"MORE", 1, {}, {}}));
  term.Type("n");
  EXPECT_TRUE(SaveCatalog());  // the files this run saved are the ones it knows
  fs::remove(root + "/CATALOG/CAT.DAT");
  fs::remove(root + "/CATALOG/CAT.IND");
  ASSERT_TRUE(support::AddTestVolume({"LAST", 1, {}, {}}));
  EXPECT_TRUE(SaveCatalog());  // nothing there to overwrite: made anew, no backup question
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(fs::file_size(root + "/CATALOG/CAT.IND"), kIndexRecordSize * 5);
}

TEST_F(SaveGuardScreen, ACatalogueThisRunNeverLoadedIsSavedAsBefore) {
  WriteCatalogue(2);
  ASSERT_TRUE(support::AddTestVolume({"MINE", 1, {}, {}}));
  term.Type("n");
  EXPECT_TRUE(SaveCatalog());
  EXPECT_EQ(fs::file_size(root + "/CATALOG/CAT.IND"), kIndexRecordSize * 2);
}

}  // namespace
}  // namespace vexa
