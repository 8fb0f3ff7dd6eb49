// Saves and recovery copies cut short by a crash at every file-system operation: each runs in a
// child that ends right after its Nth operation; the next start then sees exactly the old
// catalogue family or exactly the new one, byte for byte, and nothing is left behind. Also what
// the settling of crashed commits may and may not touch, and the intent file's own checks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/companion.h"
#include "catalog/file_guard.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/recovery_copy.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "console/errors.h"
#include "platform/dos_faults.h"
#include "platform/dos_drives.h"
#include "platform/dos_intent.h"
#include "settings/settings.h"
#include "support/catalog_fixture.h"
#include "support/shell_fixture.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;
namespace in = dos::intent;
using Files = std::map<std::string, std::string>;

// No run needs more operations than this; a sweep that gets here never ended.
constexpr int kSweepLimit = 400;

const std::int32_t kTime = support::PackDateTime(1993, 11, 2, 9, 30, 0);

std::string Text(const catalog::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Every entry of a directory (hidden ones too) with its bytes; a directory's bytes are "<dir>".
// The lock file, empty and made by the first save to stay, is no part of the family.
Files DirectoryFiles(const std::string& directory) {
  Files files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(directory, ignored)) {
    if (entry.path().filename() == catalog::kLockFileName) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        entry.is_directory() ? "<dir>" : std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Makes a directory hold exactly these files, as this run's own (not another run's save).
void PutDirectoryFiles(const std::string& directory, const Files& files) {
  fs::remove_all(directory);
  fs::create_directories(directory);
  for (const auto& [name, bytes] : files) std::ofstream(directory + "/" + name, std::ios::binary) << bytes;
  catalog::ResetFileGuardState();
}

std::string Names(const Files& files) {
  std::string names;
  for (const auto& entry : files) names += entry.first + " ";
  return names;
}

// The names whose bytes differ between two directories, "" when they hold the same files.
std::string Differences(const Files& now, const Files& wanted) {
  std::string names;
  for (const auto& [name, bytes] : now) {
    if (!wanted.contains(name)) names += "+" + name + " ";
    else if (wanted.at(name) != bytes) names += "~" + name + " ";
  }
  for (const auto& entry : wanted) {
    if (!now.contains(entry.first)) names += "-" + entry.first + " ";
  }
  return names;
}

int Scratch(const Files& files) {
  int count = 0;
  for (const auto& entry : files) count += entry.first.starts_with(".vexa-");
  return count;
}

// The catalogue in memory as its files would hold it, with the sort state and the companion
// (empty without extras).
std::string MemoryBytes() {
  const catalog::CatalogImage image = catalog::TakeCatalogImage();
  const catalog::Bytes index = catalog::EncodeIndexFile(image);
  const catalog::Bytes data = catalog::EncodeDataFile(image);
  return Text(index) + "|" + Text(data) + "|" + Text(catalog::EncodeSortState(catalog::SortKind, catalog::SortIndex, catalog::SlotCount)) +
         "|" + Text(catalog::EncodeCompanion(index, data, image.extras));
}

// Gives every used slot an extra named after `tag` and the slot, or takes every extra away.
void SetExtras(const char* tag) {
  for (int s = 1; s <= catalog::SlotCount; ++s) {
    catalog::EntryExtra extra;
    extra.hostName = std::string(tag == nullptr ? "" : tag) + " entry " + std::to_string(s);
    extra.size = 5368709120 + s;
    catalog::SlotTable[static_cast<std::size_t>(s)].extra = tag == nullptr ? nullptr : catalog::ExtraRef(extra);
  }
}

// How a child run ended.
enum class Ending { kCrashed, kCompleted, kBroken };

// Runs `body` in a child with the crash switch armed at `n`; the child ends at the cut, or with
// 0 after the body. Nothing of the child runs on into the rest of the tests.
Ending RunCut(int n, const std::function<void()>& body) {
  std::cout.flush();
  const pid_t pid = fork();
  if (pid == 0) {
    try {
      dos::ArmCrash(n);
      body();
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return Ending::kBroken;
  if (WEXITSTATUS(status) == dos::kCrashExitCode) return Ending::kCrashed;
  return WEXITSTATUS(status) == 0 ? Ending::kCompleted : Ending::kBroken;
}

class SaveCrash : public support::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Thousands of synced saves: on a memory file system, where a sync costs nothing, when there
    // is one (a process that ends leaves the same files on every file system).
    std::string memory = "/dev/shm/vexa-crash-XXXXXX";
    if (access("/dev/shm", W_OK) == 0 && mkdtemp(memory.data()) != nullptr) {
      fs::remove_all(root);
      root = memory;
      MakeHost();
    }
    support::ResetCatalogForTest();
    catalog::SetHeapFailureHandler(console::HeapErrorHandler);
    settings::config.AutoLoad = 'B';  // the sort state belongs to the family, and start-up loads
  }
  void TearDown() override {
    dos::DisarmCrash();
    support::ResetCatalogForTest();
    ShellTest::TearDown();
  }
  std::string Catalog() const { return root + "/CATALOG"; }

  // The files of two earlier saves (the second with backups: all five files, and the two of the
  // companion when the old catalogue has extras), and in memory a changed catalogue in another
  // order, unsaved, with extras of its own or none.
  void MakeOldFamilyAndNewCatalogue(bool oldExtras = false, bool newExtras = false) {
    ASSERT_TRUE(support::AddTestVolume({"ALPHA", 1200, {{"R1.TXT", 10, kTime}, {"R2.TXT", 20, kTime}},
                                        {{"DOCS", {{"D1.DOC", 30, kTime}}}}}));
    if (oldExtras) SetExtras("first");
    ASSERT_TRUE(catalog::SaveCatalog());
    ASSERT_TRUE(support::AttachTestComment(3, "the second file"));
    if (oldExtras) SetExtras("old");
    term.Type("y");
    ASSERT_TRUE(catalog::SaveCatalog());
    oldFiles = DirectoryFiles(Catalog());
    ASSERT_EQ(Names(oldFiles), oldExtras ? "CAT.DAB CAT.DAT CAT.INB CAT.IND CAT.LFB CAT.LFN CAT.SRT "
                                         : "CAT.DAB CAT.DAT CAT.INB CAT.IND CAT.SRT ");
    oldMemory = MemoryBytes();
    ASSERT_TRUE(support::AddTestVolume({"BETA", 360, {{"B.TXT", 60, kTime}}, {{"SRC", {{"MAIN.C", 70, kTime}}}}}));
    SetExtras(newExtras ? "new" : nullptr);
    ASSERT_TRUE(support::AttachTestComment(1, "moved since"));
    for (int i = 1; i <= catalog::SlotCount; ++i) {
      catalog::SortIndex[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(catalog::SlotCount + 1 - i);
    }
    catalog::SortKind = catalog::SortOrder::kName;
    newImage = catalog::TakeCatalogImage();
    newSort = catalog::SortIndex;
    newMemory = MemoryBytes();
  }

  // The unsaved catalogue back in memory, as before the save that crashed.
  void PutNewCatalogue() {
    support::ResetCatalogForTest();
    catalog::SetHeapFailureHandler(console::HeapErrorHandler);
    ASSERT_TRUE(catalog::InstallCatalogImage(newImage));
    catalog::SortIndex = newSort;
    catalog::SortKind = catalog::SortOrder::kName;
    catalog::CatalogSaved = false;
    catalog::DataInMemory = true;
  }

  // A save with the backup answer, cut after its nth operation.
  Ending CutSave(int n, char answer) {
    PutDirectoryFiles(Catalog(), oldFiles);
    PutNewCatalogue();
    return RunCut(n, [&] {
      term.Type(std::string(1, answer));
      if (!catalog::SaveCatalog()) _exit(4);
    });
  }

  // The next start: the automatic load (AutoLoad "B") of a fresh program. True when it loaded.
  // With a stale companion about, a key is typed for the line that tells it is ignored, and
  // staleShown says whether that line came.
  bool NextStart() {
    support::ResetCatalogForTest();
    catalog::SetHeapFailureHandler(console::HeapErrorHandler);
    dos::ChangeDirectory("C:\\");
    if (!stale.empty()) term.Type(" ");
    catalog::AutoLoadCatalog();
    catalog::AutoLoadSortState();
    if (stale.empty()) return catalog::DataInMemory && term.ScriptDone();
    staleShown = term.ScriptDone();
    while (!term.ScriptDone()) term.ReadKey();
    return catalog::DataInMemory;
  }

  // After a cut: the next start loads exactly the old or the new catalogue, the files are then
  // exactly the old or the new family (nothing else in the directory), and a further save
  // leaves no scratch file. Counts which one it was.
  void ExpectOldOrNew(const Files& newFiles, int& olds, int& news) {
    ASSERT_TRUE(NextStart()) << "the next start did not load the catalogue";
    const Files after = DirectoryFiles(Catalog());
    const std::string memory = MemoryBytes();
    if (after == oldFiles) {
      ++olds;
      EXPECT_TRUE(memory == oldMemory) << "the files are the old ones, the catalogue loaded is not";
      if (!stale.empty()) {
        EXPECT_TRUE(staleShown) << "the stale companion beside them was not told";
      }
    } else {
      ++news;
      if (!stale.empty()) {
        EXPECT_FALSE(staleShown) << "a line about a companion beside the new family";
      }
      EXPECT_EQ(Differences(after, newFiles), "") << "neither the old family nor the new";
      EXPECT_TRUE(memory == newMemory) << "the files are the new ones, the catalogue loaded is not";
    }
    catalog::CatalogSaved = false;
    term.Type("n");
    EXPECT_TRUE(catalog::SaveCatalog());
    EXPECT_EQ(Scratch(DirectoryFiles(Catalog())), 0) << Names(DirectoryFiles(Catalog()));
  }

  // Sweeps every cut of a save with the answer; returns the number of operations of a save.
  int SweepSave(char answer, Files& newFiles) {
    EXPECT_EQ(CutSave(kSweepLimit, answer), Ending::kCompleted);
    newFiles = DirectoryFiles(Catalog());
    int olds = 0;
    int news = 0;
    int n = 0;
    for (; n < kSweepLimit; ++n) {
      SCOPED_TRACE("cut after operation " + std::to_string(n));
      const Ending ending = CutSave(n, answer);
      EXPECT_NE(ending, Ending::kBroken);
      if (ending != Ending::kCrashed) break;
      crashed[n] = DirectoryFiles(Catalog());
      ExpectOldOrNew(newFiles, olds, news);
      if (testing::Test::HasFailure()) break;
    }
    EXPECT_GT(olds, 10) << "most cuts come before the commit";
    EXPECT_GT(news, 0) << "some cuts come after it";
    return n;
  }

  Files oldFiles;
  std::string oldMemory;
  catalog::CatalogImage newImage;
  std::vector<std::int16_t> newSort;
  std::string newMemory;
  std::map<int, Files> crashed;  // the directory right after each cut of the last sweep
  std::string stale;              // a stale companion beside the old family, or empty
  bool staleShown = false;

  // Every cut of a save with backups that leaves the commit half done, settled by a load cut at
  // every operation of its own.
  void SettleEveryMixedCut();
  // Every cut of a recovery copy of the new catalogue beside the old family; the number of cuts.
  int SweepRecoveryCopy();
};

TEST_F(SaveCrash, EveryCutOfASaveLeavesTheOldOrTheNewFamily) {
  MakeOldFamilyAndNewCatalogue();
  struct Kind {
    const char* what;
    char answer;
  };
  for (const Kind kind : {Kind{"without backups", 'n'}, Kind{"with backups", 'y'}}) {
    SCOPED_TRACE(kind.what);
    Files newFiles;
    const int operations = SweepSave(kind.answer, newFiles);
    if (kind.answer == 'y') {
      EXPECT_TRUE(newFiles.at("CAT.DAB") == oldFiles.at("CAT.DAT"));
      EXPECT_TRUE(newFiles.at("CAT.INB") == oldFiles.at("CAT.IND"));
    } else {
      EXPECT_TRUE(newFiles.at("CAT.DAB") == oldFiles.at("CAT.DAB"));
    }
    std::cout << "[ cut points ] save " << kind.what << ": " << operations << "\n";
    RecordProperty(kind.answer == 'y' ? "cut_points_with_backups" : "cut_points_without_backups", operations);
  }
}

// The same with the companion: replaced by the new one, or removed because the new catalogue has
// no extras, with its backup moved with the pair; every cut leaves the old family or the new.
TEST_F(SaveCrash, EveryCutOfASaveLeavesTheOldOrTheNewCompanion) {
  struct Kind {
    const char* what;
    bool newExtras;
    char answer;
  };
  for (const Kind kind : {Kind{"replaced", true, 'n'}, Kind{"replaced, with backups", true, 'y'},
                          Kind{"removed", false, 'n'}, Kind{"removed, with backups", false, 'y'}}) {
    SCOPED_TRACE(kind.what);
    support::ResetCatalogForTest();
    catalog::SetHeapFailureHandler(console::HeapErrorHandler);
    fs::remove_all(Catalog());
    MakeOldFamilyAndNewCatalogue(true, kind.newExtras);
    if (testing::Test::HasFatalFailure()) return;
    Files newFiles;
    SweepSave(kind.answer, newFiles);
    EXPECT_EQ(newFiles.contains("CAT.LFN"), kind.newExtras);
    if (kind.answer == 'y') {
      EXPECT_TRUE(newFiles.at("CAT.LFB") == oldFiles.at("CAT.LFN"));
    } else {
      EXPECT_TRUE(newFiles.at("CAT.LFB") == oldFiles.at("CAT.LFB"));
    }
    if (testing::Test::HasFailure()) return;
  }
}

// A companion that belongs to other files (sealed for a data file one byte away), as a copy
// from elsewhere leaves it: the load ignores it.
std::string StaleCompanion() {
  const catalog::CatalogImage image = catalog::TakeCatalogImage();
  catalog::Bytes data = catalog::EncodeDataFile(image);
  data[5] ^= 1;
  std::vector<catalog::ExtraRef> extras(image.files.size());
  for (std::size_t i = 0; i < extras.size(); ++i) {
    catalog::EntryExtra extra;
    extra.hostName = "stale " + std::to_string(i);
    extras[i] = catalog::ExtraRef(extra);
  }
  return Text(catalog::EncodeCompanion(catalog::EncodeIndexFile(image), data, extras));
}

// The companion's other comings and goings: the first one written beside a family that had none,
// and a stale one (of other files) beside the old family, removed by a save without extras or
// replaced by one with them; every cut leaves the old family (the stale file still ignored) or
// the new one, and the next start loads what those files hold.
TEST_F(SaveCrash, EveryCutOfASaveThatAddsOrDropsAStaleCompanionLeavesTheOldOrTheNewFamily) {
  struct Kind {
    const char* what;
    bool stale;
    bool newExtras;
    char answer;
  };
  for (const Kind kind : {Kind{"added", false, true, 'n'}, Kind{"added, with backups", false, true, 'y'},
                          Kind{"stale removed", true, false, 'n'}, Kind{"stale removed, with backups", true, false, 'y'},
                          Kind{"stale replaced", true, true, 'n'}, Kind{"stale replaced, with backups", true, true, 'y'}}) {
    SCOPED_TRACE(kind.what);
    support::ResetCatalogForTest();
    catalog::SetHeapFailureHandler(console::HeapErrorHandler);
    fs::remove_all(Catalog());
    crashed.clear();
    MakeOldFamilyAndNewCatalogue(false, kind.newExtras);
    if (testing::Test::HasFatalFailure()) return;
    stale = kind.stale ? StaleCompanion() : std::string();
    if (kind.stale) oldFiles["CAT.LFN"] = stale;
    Files newFiles;
    SweepSave(kind.answer, newFiles);
    EXPECT_EQ(newFiles.contains("CAT.LFN"), kind.newExtras);
    if (kind.newExtras) {
      EXPECT_FALSE(newFiles.at("CAT.LFN") == StaleCompanion());
    }
    if (newFiles.contains("CAT.LFB")) {  // a backup of the companion is only the one the save replaced
      EXPECT_TRUE(kind.stale && newFiles.at("CAT.LFB") == stale) << "CAT.LFB: " << newFiles.at("CAT.LFB").size();
    }
    if (testing::Test::HasFailure()) break;
  }
  stale.clear();
}

// A crash while a crashed save is being settled: the load after that still sees the old or
// the new family. Cuts of the save that leave the directory in the middle of the commit (some
// files renamed, neither family) are settled by a load that is itself cut at every operation.
TEST_F(SaveCrash, ACrashWhileSettlingStillLeavesTheOldOrTheNewFamily) {
  MakeOldFamilyAndNewCatalogue();
  SettleEveryMixedCut();
}

// The same with a companion and its backup replaced in the commit.
TEST_F(SaveCrash, ACrashWhileSettlingStillLeavesTheOldOrTheNewCompanion) {
  MakeOldFamilyAndNewCatalogue(true, true);
  if (testing::Test::HasFatalFailure()) return;
  SettleEveryMixedCut();
}

void SaveCrash::SettleEveryMixedCut() {
  Files newFiles;
  SweepSave('y', newFiles);
  int mixed = 0;
  int olds = 0;
  int news = 0;
  for (const auto& [cut, files] : crashed) {
    const bool settled = files == oldFiles || files == newFiles;
    if (settled || Scratch(files) == 0) continue;
    bool renamedSome = false;
    for (const char* name : {"CAT.DAT", "CAT.IND", "CAT.SRT", "CAT.DAB", "CAT.INB", "CAT.LFN", "CAT.LFB"}) {
      const bool was = oldFiles.contains(name);
      renamedSome = renamedSome || was != files.contains(name) || (was && files.at(name) != oldFiles.at(name));
    }
    if (!renamedSome) continue;  // nothing in place yet: settling only removes scratch files
    // Every third such cut (and the last), to keep the run short: each differs by one rename.
    if (mixed++ % 3 != 0 && cut != crashed.rbegin()->first) continue;
    for (int m = 0; m < kSweepLimit; ++m) {
      SCOPED_TRACE("save cut " + std::to_string(cut) + ", load cut " + std::to_string(m));
      PutDirectoryFiles(Catalog(), files);
      const Ending ending = RunCut(m, [&] { NextStart(); });
      EXPECT_NE(ending, Ending::kBroken);
      // Once the cut load had settled everything, later cuts only read: the sweep ends there.
      const bool settledByCut = DirectoryFiles(Catalog()) == newFiles;
      ExpectOldOrNew(newFiles, olds, news);
      if (ending != Ending::kCrashed || settledByCut || testing::Test::HasFailure()) break;
    }
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_GT(mixed, 0) << "no cut came between the renames";
  EXPECT_EQ(olds, 0) << "an intent whose files are all complete is rolled forward";
}

// An intent whose new files are not all there as it names them (one damaged after the crash)
// is rolled back: the old family comes back whole, a companion the commit was removing too.
TEST_F(SaveCrash, AnIncompleteCommitIsRolledBack) {
  for (const bool companion : {false, true}) {
    SCOPED_TRACE(companion ? "a companion being removed" : "no companion");
    support::ResetCatalogForTest();
    catalog::SetHeapFailureHandler(console::HeapErrorHandler);
    fs::remove_all(Catalog());
    crashed.clear();
    MakeOldFamilyAndNewCatalogue(companion, false);
    Files newFiles;
    SweepSave('y', newFiles);
    int rolledBack = 0;
    for (const auto& [cut, files] : crashed) {
      bool hasIntent = false;
      for (const auto& entry : files) hasIntent = hasIntent || entry.first.starts_with(".vexa-intent-");
      if (!hasIntent) continue;
      for (const auto& entry : files) {
        if (!entry.first.starts_with(".vexa-new-") || !entry.first.ends_with("CAT.IND")) continue;
        SCOPED_TRACE("cut " + std::to_string(cut) + ", " + entry.first + " cut short");
        Files damaged = files;
        damaged[entry.first].pop_back();
        PutDirectoryFiles(Catalog(), damaged);
        ASSERT_TRUE(NextStart());
        EXPECT_EQ(Differences(DirectoryFiles(Catalog()), oldFiles), "");
        EXPECT_TRUE(MemoryBytes() == oldMemory);
        rolledBack += !companion || !files.contains("CAT.LFN");  // the companion already removed
      }
    }
    EXPECT_GT(rolledBack, 0);
  }
}

// The recovery copy cut at every operation: afterwards it is whole (it loads as the unsaved
// catalogue) or absent (no file of its name), and the next load of the catalogue leaves no part
// of it behind.
TEST_F(SaveCrash, EveryCutOfARecoveryCopyLeavesItWholeOrAbsent) {
  for (const bool companion : {false, true}) {
    SCOPED_TRACE(companion ? "with host names (a companion beside the copy)" : "no companion");
    support::ResetCatalogForTest();
    catalog::SetHeapFailureHandler(console::HeapErrorHandler);
    fs::remove_all(Catalog());
    MakeOldFamilyAndNewCatalogue(companion, companion);
    if (testing::Test::HasFatalFailure()) return;
    const int n = SweepRecoveryCopy();
    std::cout << "[ cut points ] recovery copy" << (companion ? " with a companion: " : ": ") << n << "\n";
    if (testing::Test::HasFailure()) return;
  }
}

int SaveCrash::SweepRecoveryCopy() {
  constexpr std::array<const char*, 4> kCopy{"CATR.DAT", "CATR.IND", "CATR.SRT", "CATR.LFN"};
  int absent = 0;
  int whole = 0;
  int n = 0;
  for (; n < kSweepLimit; ++n) {
    SCOPED_TRACE("cut after operation " + std::to_string(n));
    PutDirectoryFiles(Catalog(), oldFiles);
    PutNewCatalogue();
    const Ending ending = RunCut(n, [] {
      if (!catalog::WriteRecoveryCopy().written) _exit(4);
    });
    EXPECT_NE(ending, Ending::kBroken);
    EXPECT_TRUE(NextStart()) << "the catalogue itself must load";
    EXPECT_TRUE(MemoryBytes() == oldMemory);
    const Files after = DirectoryFiles(Catalog());
    EXPECT_EQ(Scratch(after), 0) << Names(after);
    Files own = after;
    for (const char* name : kCopy) own.erase(name);
    EXPECT_EQ(Differences(own, oldFiles), "");
    if (std::none_of(kCopy.begin(), kCopy.end(), [&](const char* name) { return after.contains(name); })) {
      ++absent;
    } else {
      ++whole;
      settings::config.CatalogName = "CATR";
      EXPECT_TRUE(NextStart()) << "a copy that is there loads";
      EXPECT_TRUE(MemoryBytes() == newMemory) << "the copy holds the unsaved catalogue, host names and all";
      settings::config.CatalogName = "CAT";
    }
    if (ending == Ending::kCompleted || testing::Test::HasFailure()) break;
  }
  EXPECT_LT(n, kSweepLimit);
  EXPECT_GT(absent, 5);
  EXPECT_GT(whole, 1);
  return n;
}

// The backups change as a pair or not at all: whichever rename or link of a save with backups
// fails, .DAB and .INB afterwards are both the previous backups or both the files the save
// replaced; a backup that cannot be made (.DAB a directory) is shown and the save goes on.
TEST_F(SaveCrash, BackupsChangeAsAPairOrNotAtAll) {
  MakeOldFamilyAndNewCatalogue();
  const auto pairKept = [&](const Files& after) {
    const bool previous = after.at("CAT.DAB") == oldFiles.at("CAT.DAB") && after.at("CAT.INB") == oldFiles.at("CAT.INB");
    const bool moved = after.at("CAT.DAB") == oldFiles.at("CAT.DAT") && after.at("CAT.INB") == oldFiles.at("CAT.IND");
    return previous || moved;
  };
  int n = 1;
  for (; n < kSweepLimit; ++n) {
    SCOPED_TRACE("rename or link " + std::to_string(n) + " fails");
    PutDirectoryFiles(Catalog(), oldFiles);
    PutNewCatalogue();
    term.Type("y ");
    dos::ArmFault({dos::FaultKind::Rename, n, EIO, false, {}});
    catalog::SaveCatalog();
    const bool hit = dos::FaultWasHit();
    dos::DisarmFault();
    while (!term.ScriptDone()) term.ReadKey();
    EXPECT_TRUE(pairKept(DirectoryFiles(Catalog())));
    if (!hit) break;
  }
  EXPECT_GT(n, 5);

  PutDirectoryFiles(Catalog(), oldFiles);
  fs::remove(Catalog() + "/CAT.DAB");
  fs::create_directory(Catalog() + "/CAT.DAB");
  PutNewCatalogue();
  term.Type("y ");
  EXPECT_TRUE(catalog::SaveCatalog()) << "the save goes on without backups";
  EXPECT_TRUE(term.ScriptDone()) << "the failed backup was shown";
  const Files after = DirectoryFiles(Catalog());
  EXPECT_EQ(after.at("CAT.DAB"), "<dir>");
  EXPECT_TRUE(after.at("CAT.INB") == oldFiles.at("CAT.INB")) << "the index backup stays with its pair";
  EXPECT_EQ(Scratch(after), 0);
  ASSERT_TRUE(NextStart());
  EXPECT_TRUE(MemoryBytes() == newMemory);
}

// ---- What settling may touch ------------------------------------------------------------------

// A process id that no process has: a child that has ended and been waited for.
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

// When a process started, in clock ticks since boot, as /proc/PID/stat (field 22) gives it.
std::uint64_t StartTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string line(std::istreambuf_iterator<char>(in), {});
  std::istringstream fields(line.substr(line.rfind(')') + 2));  // from field 3, the state
  std::string field;
  for (int i = 3; i < 22; ++i) fields >> field;
  std::uint64_t ticks = 0;
  fields >> ticks;
  return ticks;
}

TEST_F(SaveCrash, SettlingRemovesOnlyTheScratchFilesOfEndedWritersOfTheFamily) {
  ASSERT_TRUE(support::AddTestVolume({"ALPHA", 1, {{"A.TXT", 1, kTime}}, {}}));
  ASSERT_TRUE(catalog::SaveCatalog());
  const Files saved = DirectoryFiles(Catalog());
  const std::string dead = std::to_string(EndedProcess());
  const std::string other = std::to_string(EndedProcess());  // an ended writer of a foreign intent
  const std::string own = std::to_string(getpid());
  const std::uint64_t ownStart = StartTicks(getpid());
  ASSERT_GT(ownStart, 0u);
  const std::string ownNow = own + "." + std::to_string(ownStart);      // this very process
  const std::string ownAgain = own + "." + std::to_string(ownStart - 1);  // an ended writer, its pid now ours
  struct Case {
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases{
      {".vexa-new-" + dead + "-0-CAT.DAT", true},     // an ended writer's new contents
      {".vexa-keep-" + dead + "-7-CAT.INB", true},    // its kept old contents
      {".vexa-bak-" + dead + "-2-CAT.DAB", true},     // a backup it was making
      {".vexa-new-" + dead + "-0-CATR.IND", true},    // of a recovery copy of the catalogue
      {".vexa-new-" + own + "-0-CAT.DAT", false},     // a live writer's: this process
      {".vexa-new-" + ownNow + "-0-CAT.DAT", false},  // a live writer's, its start given
      {".vexa-new-" + ownAgain + "-0-CAT.DAT", true},  // an ended writer's, its pid given again
      {".vexa-keep-" + ownAgain + "-1-CAT.IND", true},
      {".vexa-new-1-0-CAT.DAT", false},               // a live writer's: process 1, older
      {".vexa-new-" + dead + "-0-OTHER.DAT", false},  // another catalogue's
      {".vexa-new-" + dead + "-0-CAT.TXT", false},    // no file of the family
      {".vexa-old-" + dead + "-0-CAT.DAT", false},    // a role this program never makes
      {".vexa-new-x" + dead + "-0-CAT.DAT", false},   // no process id
      {".vexa-new-" + dead + "-CAT.DAT", false},      // no number
      {".vexa-intent-" + own + "-0-CAT", false},      // a live commit's intent
      {".vexa-intent-" + ownNow + "-0-CAT", false},   // a live commit's intent, its start given
      {".vexa-intent-" + other + "-0-CAT", false},    // not an intent (nor the start of one)
      {".vexa-new-" + other + "-0-CAT.DAT", false},   // kept while that writer's intent stays
      {"vexa-new-" + dead + "-0-CAT.DAT", false},     // not hidden
  };
  for (const Case& c : cases) WriteFile("CATALOG/" + c.name, "someone's bytes");
  fs::create_directories(Catalog() + "/.vexa-keep-" + dead + "-1-CAT.IND");  // a directory
  const Files before = DirectoryFiles(Catalog());

  catalog::CatalogSaved = false;
  term.Type("n");
  ASSERT_TRUE(catalog::SaveCatalog());
  const Files after = DirectoryFiles(Catalog());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(after.contains(c.name), !c.removed);
    if (!c.removed) {
      EXPECT_EQ(after.at(c.name), before.at(c.name));
    }
  }
  EXPECT_TRUE(after.contains(".vexa-keep-" + dead + "-1-CAT.IND"));
  for (const auto& [name, bytes] : saved) EXPECT_TRUE(after.contains(name)) << name;
}

// A torn intent (its writer died while writing it, before any rename) is removed with the
// writer's scratch files, by a load as by a save; the catalogue files stay as they were.
TEST_F(SaveCrash, ATornIntentIsRemovedAndNothingElseChanges) {
  ASSERT_TRUE(support::AddTestVolume({"ALPHA", 1, {{"A.TXT", 1, kTime}}, {}}));
  ASSERT_TRUE(catalog::SaveCatalog());
  const Files saved = DirectoryFiles(Catalog());
  dos::intent::Intent intent;
  intent.files.push_back({"CAT.DAT", ".vexa-new-9-0-CAT.DAT", ".vexa-keep-9-1-CAT.DAT", true, {3, 4}});
  const std::string text = dos::intent::EncodeIntent(intent);
  for (const std::size_t length : {std::size_t{0}, std::size_t{5}, text.size() / 2, text.size() - 1}) {
    SCOPED_TRACE(length);
    PutDirectoryFiles(Catalog(), saved);
    const std::string dead = std::to_string(EndedProcess());
    WriteFile("CATALOG/.vexa-intent-" + dead + "-3-CAT", text.substr(0, length));
    WriteFile("CATALOG/.vexa-new-" + dead + "-1-CAT.DAT", "half a catalogue");
    ASSERT_TRUE(NextStart());
    EXPECT_EQ(Differences(DirectoryFiles(Catalog()), saved), "");
  }
}

// An intent of an ended writer that would remove a file of the family without having kept it is
// not this program's: it is never settled, and the file and its intent stay.
TEST_F(SaveCrash, ARemovalWithoutAKeptFileIsNeverSettled) {
  ASSERT_TRUE(support::AddTestVolume({"ALPHA", 1, {{"A.TXT", 1, kTime}}, {}}));
  SetExtras("kept");
  ASSERT_TRUE(catalog::SaveCatalog());
  const std::string dead = std::to_string(EndedProcess());
  dos::intent::Intent intent;
  intent.files.push_back({"CAT.LFN", "", "", true, {}});
  const std::string name = ".vexa-intent-" + dead + "-4-CAT";
  WriteFile("CATALOG/" + name, dos::intent::EncodeIntent(intent));
  const Files before = DirectoryFiles(Catalog());
  ASSERT_TRUE(NextStart());
  EXPECT_EQ(Differences(DirectoryFiles(Catalog()), before), "");
}

// An intent as the previous build wrote it (version 1, its sums FNV-1a), of a writer 4242 that
// replaced CAT.DAT with "new data bytes" and CAT.IND with "new index".
constexpr std::string_view kVersion1Intent =
    "vexa-intent 1\n"
    "replaces 1\n"
    "file CAT.DAT .vexa-new-4242-0-CAT.DAT .vexa-keep-4242-1-CAT.DAT 1 14 eba069987a14e4c8\n"
    "file CAT.IND .vexa-new-4242-2-CAT.IND .vexa-keep-4242-3-CAT.IND 1 9 ec32ce0f732a7f59\n"
    "end 7e29eda4bd530547\n";

std::string HexSum(std::uint64_t sum) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sum));
  return text;
}

// The same intent of another writer: its names, and so the sum of its text, made anew.
std::string Version1IntentOf(const std::string& writer) {
  std::string body(kVersion1Intent.substr(0, kVersion1Intent.rfind("end ")));
  for (std::size_t at; (at = body.find("-4242-")) != std::string::npos;) body.replace(at, 6, "-" + writer + "-");
  const std::string_view text(body);
  const auto sum = dos::intent::ContentsOf({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                           dos::intent::SumKind::kBytes);
  return body + "end " + HexSum(sum.sum) + "\n";
}

// The directory of a commit of `writer` (a pid, with ".<start>" or without) cut after its
// intent: the old family, its kept names, the new files (the data one damaged unless
// `complete`), the intent.
Files CutCommit(const std::string& writer, const std::string& intentText, bool complete) {
  return {{"CAT.DAT", "old data"},
          {"CAT.IND", "old index"},
          {".vexa-keep-" + writer + "-1-CAT.DAT", "old data"},
          {".vexa-keep-" + writer + "-3-CAT.IND", "old index"},
          {".vexa-new-" + writer + "-0-CAT.DAT", complete ? "new data bytes" : "new data byte!"},
          {".vexa-new-" + writer + "-2-CAT.IND", "new index"},
          {".vexa-intent-" + writer + "-4-CAT", intentText}};
}

const Files kOldPair{{"CAT.DAT", "old data"}, {"CAT.IND", "old index"}};
const Files kNewPair{{"CAT.DAT", "new data bytes"}, {"CAT.IND", "new index"}};

// A save interrupted by the previous build is settled after an upgrade: rolled forward when
// complete, back when not; its torn intent is still known as one.
TEST_F(SaveCrash, AnIntentOfThePreviousBuildIsStillSettled) {
  const auto back = dos::intent::DecodeIntent(kVersion1Intent);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->sums, dos::intent::SumKind::kBytes);
  ASSERT_EQ(back->files.size(), 2u);
  EXPECT_EQ(back->files[0].contents, (dos::intent::Contents{14, 0xeba069987a14e4c8ull}));
  for (std::size_t length = 0; length < kVersion1Intent.size(); ++length) {
    EXPECT_TRUE(dos::intent::LooksLikeTornIntent(kVersion1Intent.substr(0, length))) << length;
  }
  for (const bool complete : {true, false}) {
    SCOPED_TRACE(complete ? "complete" : "damaged");
    const std::string dead = std::to_string(EndedProcess());
    PutDirectoryFiles(Catalog(), CutCommit(dead, Version1IntentOf(dead), complete));
    ASSERT_EQ(catalog::RecoverCatalogFiles(settings::config.CatalogPath), 0);
    EXPECT_EQ(Differences(DirectoryFiles(Catalog()), complete ? kNewPair : kOldPair), "");
  }
}

// The commit of a writer whose pid another program has since got (here this test, which started
// at another tick) is settled; the very same names with this process's own start stay.
TEST_F(SaveCrash, ACommitWhosePidWasGivenAgainIsSettled) {
  namespace in = dos::intent;
  const std::string own = std::to_string(getpid());
  const std::uint64_t ownStart = StartTicks(getpid());
  ASSERT_GT(ownStart, 0u);
  auto contents = [](std::string_view text) {
    return in::ContentsOf({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  for (const std::uint64_t start : {ownStart - 1, ownStart + 1, ownStart}) {
    SCOPED_TRACE(start);
    const std::string writer = own + "." + std::to_string(start);
    in::Intent intent;
    intent.files.push_back({"CAT.DAT", ".vexa-new-" + writer + "-0-CAT.DAT", ".vexa-keep-" + writer + "-1-CAT.DAT",
                            true, contents("new data bytes")});
    intent.files.push_back({"CAT.IND", ".vexa-new-" + writer + "-2-CAT.IND", ".vexa-keep-" + writer + "-3-CAT.IND",
                            true, contents("new index")});
    const Files cut = CutCommit(writer, in::EncodeIntent(intent), true);
    PutDirectoryFiles(Catalog(), cut);
    ASSERT_EQ(catalog::RecoverCatalogFiles(settings::config.CatalogPath), 0);
    EXPECT_EQ(Differences(DirectoryFiles(Catalog()), start == ownStart ? cut : kNewPair), "");
  }
}

// Settling looks before the load does, and never changes what a load of a catalogue that is not
// there shows: a name DOS cannot hold, a missing name, a missing directory all stay " - File
// Not Found -".
TEST_F(SaveCrash, SettlingLeavesTheLoadOfAMissingCatalogueAsItWas) {
  ASSERT_TRUE(support::AddTestVolume({"ALPHA", 1, {{"A.TXT", 1, kTime}}, {}}));
  ASSERT_TRUE(catalog::SaveCatalog());
  WriteFile("CATALOG/.vexa-new-" + std::to_string(EndedProcess()) + "-0-A+B.DAT", "a leftover");
  for (const char* name : {"A+B", "NONE", "SUB\\CAT"}) {
    SCOPED_TRACE(name);
    settings::config.CatalogName = name;
    support::ResetCatalogForTest();
    term.Type(" ");
    EXPECT_FALSE(catalog::LoadCatalog(false));
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_EQ(term.Row(14).substr(27, 19), " - File Not Found -") << "as shown at the key wait";
  }
}

// ---- The intent file and the writer's liveness ------------------------------------------------

TEST(CommitIntent, TextRoundTripsAndEveryDamageIsSeen) {
  namespace in = dos::intent;
  in::Intent intent;
  intent.replaces = false;
  intent.files.push_back({"CAT.DAT", ".vexa-new-12-0-CAT.DAT", "", false, {110, 0x0123456789abcdefull}});
  intent.files.push_back({"odd name%.IND", ".vexa-new-12-1-odd name%.IND", ".vexa-keep-12-2-x", true, {0, 1}});
  intent.files.push_back({"CAT.LFN", "", ".vexa-keep-12-3-CAT.LFN", true, {}});  // a removal
  const std::string text = in::EncodeIntent(intent);
  const auto back = in::DecodeIntent(text);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->files.size(), 3u);
  EXPECT_TRUE(back->files[2].Removes());
  EXPECT_FALSE(back->files[1].Removes());
  EXPECT_EQ(back->files[2].keep, ".vexa-keep-12-3-CAT.LFN");
  EXPECT_FALSE(back->replaces);
  EXPECT_EQ(back->files[1].target, "odd name%.IND");
  EXPECT_EQ(back->files[1].keep, ".vexa-keep-12-2-x");
  EXPECT_EQ(back->files[0].keep, "");
  EXPECT_EQ(back->files[0].contents, (in::Contents{110, 0x0123456789abcdefull}));
  EXPECT_TRUE(back->files[1].existed);
  for (std::size_t length = 0; length < text.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(in::DecodeIntent(text.substr(0, length)).has_value());
    EXPECT_TRUE(in::LooksLikeTornIntent(text.substr(0, length)));
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string flipped = text;
    flipped[i] = static_cast<char>(flipped[i] ^ 0x04);
    EXPECT_FALSE(in::DecodeIntent(flipped).has_value()) << "byte " << i;
  }
  in::Intent outside;
  outside.files.push_back({"../CAT.DAT", ".vexa-new-1-0-CAT.DAT", "", false, {}});
  EXPECT_FALSE(in::DecodeIntent(in::EncodeIntent(outside)).has_value()) << "a name outside the directory";
  EXPECT_FALSE(in::LooksLikeTornIntent("not an intent"));
}

// Bytes with runs of text, zeros and counting bytes, as a catalogue's files have.
std::string SampleBytes(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < size; ++i) {
    bytes += i % 3 == 0 ? std::string("DISK097    ") : std::string(i % 7, '\0');
    bytes.push_back(static_cast<char>(i * 37));
  }
  bytes.resize(size);
  return bytes;
}

in::Contents SumOf(std::string_view bytes, in::SumKind kind) {
  return in::ContentsOf({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, kind);
}

// Both sums are the same whether given the bytes whole, in pieces of any size (across the word
// sum's 32-byte blocks at every offset) or read from a file; any one byte changed, or the length
// changed (zeros added, the end cut), changes them.
TEST(CommitIntent, ContentsSumsAreTheSameInPiecesAndSeeEveryChange) {
  const std::string bytes = SampleBytes(1000);
  const std::string big = SampleBytes(200000);  // read in several pieces
  const std::string path = testing::TempDir() + "vexa-sum-" + std::to_string(getpid());
  std::ofstream(path, std::ios::binary) << big;
  for (const auto kind : {in::SumKind::kWords, in::SumKind::kBytes}) {
    SCOPED_TRACE(kind == in::SumKind::kWords ? "words" : "bytes");
    const in::Contents whole = SumOf(bytes, kind);
    EXPECT_EQ(whole.size, bytes.size());
    for (std::size_t piece = 1; piece <= 70; ++piece) {
      in::ContentsSummer summer(kind);
      for (std::size_t at = 0; at < bytes.size(); at += piece) summer.Add(std::string_view(bytes).substr(at, piece));
      EXPECT_EQ(summer.Sum(), whole.sum) << "pieces of " << piece;
    }
    in::Contents read;
    ASSERT_EQ(in::ReadContents(path, read, kind), 0);
    EXPECT_EQ(read, SumOf(big, kind));
    std::set<std::uint64_t> seen{whole.sum};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      for (const int bit : {0x01, 0x80}) {
        std::string changed = bytes;
        changed[i] = static_cast<char>(changed[i] ^ bit);
        EXPECT_TRUE(seen.insert(SumOf(changed, kind).sum).second) << "byte " << i << " bit " << bit;
      }
      EXPECT_TRUE(seen.insert(SumOf(std::string_view(bytes).substr(0, i), kind).sum).second) << "cut at " << i;
    }
    for (const std::size_t zeros : {1, 7, 8, 31, 32}) {
      EXPECT_TRUE(seen.insert(SumOf(bytes + std::string(zeros, '\0'), kind).sum).second) << zeros << " zeros";
    }
  }
  std::remove(path.c_str());
}

// The sums intents hold are fixed by their version: a save of this build interrupted is settled
// by a later one only while these stay as they are.
TEST(CommitIntent, TheSumsOfEachVersionStayAsTheyAre) {
  EXPECT_EQ(SumOf("", in::SumKind::kBytes).sum, 0xcbf29ce484222325ull);
  EXPECT_EQ(SumOf("new data bytes", in::SumKind::kBytes).sum, 0xeba069987a14e4c8ull);
  EXPECT_EQ(HexSum(SumOf("", in::SumKind::kWords).sum), "3ec40c743699ff1b");
  EXPECT_EQ(HexSum(SumOf(SampleBytes(1000), in::SumKind::kWords).sum), "90ff2e25c8e09f97");
}

// A writer is alive while a process has its pid and is that very process: the start the name
// gives, in clock ticks, is that process's own, exactly (a pid given again to a program that
// started within the same second is another writer); a name of an earlier build, without a
// start, counts as alive when its process started before the name was made.
TEST(CommitIntent, AWriterIsAliveOnlyWhileItsProcessRunsAndIsTheOneThatMadeTheName) {
  namespace in = dos::intent;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  const in::ScratchName own = in::OwnScratchName("new", 0, "CAT.DAT");
  ASSERT_EQ(own.pid, getpid());
  ASSERT_GT(own.start, 0u) << "this process's start, from /proc";
  const pid_t ended = EndedProcess();
  struct Case {
    const char* what;
    pid_t pid;
    std::uint64_t start;
    std::int64_t changed;
    bool alive;
  };
  const Case cases[] = {
      {"this process, its own start", own.pid, own.start, now, true},
      {"this pid, a start one tick later", own.pid, own.start + 1, now, false},
      {"this pid, a start one tick earlier", own.pid, own.start - 1, now, false},
      {"an ended process", ended, own.start, now, false},
      {"no start: this process, a name made now", own.pid, 0, now, true},
      {"no start: this pid, a name made before it started", own.pid, 0, now - 3600, false},
      {"no start: an ended process", ended, 0, now, false},
      {"no start: process 1, older than any name", 1, 0, now, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(in::WriterAlive({"new", c.pid, c.start, 0, "CAT.DAT"}, c.changed), c.alive);
  }
}

// The writer's start travels in the name; names of earlier builds, without one, still parse.
TEST(CommitIntent, ScratchNamesCarryTheWritersStart) {
  namespace in = dos::intent;
  const in::ScratchName named{"keep", 321, 987654, 7, "CAT-X.DAT"};
  EXPECT_EQ(in::FormatScratchName(named), ".vexa-keep-321.987654-7-CAT-X.DAT");
  const auto back = in::ParseScratchName(".vexa-keep-321.987654-7-CAT-X.DAT");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->pid, 321);
  EXPECT_EQ(back->start, 987654u);
  EXPECT_EQ(back->n, 7u);
  EXPECT_EQ(back->rest, "CAT-X.DAT");
  const auto older = in::ParseScratchName(".vexa-new-321-7-CAT.DAT");
  ASSERT_TRUE(older.has_value());
  EXPECT_EQ(older->pid, 321);
  EXPECT_EQ(older->start, 0u);
  for (const char* bad : {".vexa-new-321.-7-CAT.DAT", ".vexa-new-321.0-7-CAT.DAT", ".vexa-new-.5-7-CAT.DAT",
                          ".vexa-new-321.5x-7-CAT.DAT", ".vexa-new-321.5.6-7-CAT.DAT"}) {
    EXPECT_FALSE(in::ParseScratchName(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace vexa
