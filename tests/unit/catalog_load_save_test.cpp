// Loading and saving through real files: round trips with the sort state, backups over two
// saves, saves that fail on a full or read-only disk, damaged files, heap limits, rollback.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "catalog/file_guard.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/record_heap.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "console/errors.h"
#include "platform/dos_faults.h"
#include "platform/dos_replace.h"
#include "platform/mapped_file.h"
#include "settings/settings.h"
#include "support/catalog_fixture.h"
#include "support/shell_fixture.h"
#include "support/temp_tree.h"

namespace vexa::catalog {
namespace {

using support::AddTestVolume;
using support::AttachTestComment;
using support::CatalogIsSound;
using dos::CommitGroup;
using dos::DiscardGroup;
using dos::KeepOriginals;
using dos::ReplacedFile;
using dos::ReplaceGroup;
using dos::WriteReplacement;
namespace fs = std::filesystem;

const std::int32_t kTime = support::PackDateTime(1992, 5, 17, 8, 0, 0);

void BuildTwoVolumes() {
  ASSERT_TRUE(
      AddTestVolume({"ALPHA",
                     1200,
                     {{"R1.TXT", 10, kTime}, {"R2.TXT", 20, kTime}},
                     {{"DOCS", {{"D1.DOC", 30, kTime}, {"D2.DOC", 40, kTime}}}, {"DOCS\\OLD", {{"X.BAK", 50}}}}}));
  ASSERT_TRUE(AddTestVolume({"BETA", 360, {{"B.TXT", 60, kTime}}, {{"SRC", {{"MAIN.C", 70, kTime}}}}}));
  ASSERT_TRUE(AttachTestComment(3, "second root file"));
  ASSERT_TRUE(AttachTestComment(12, "the program"));
}

// The catalogue in memory as the two files would hold it.
std::string CatalogBytes() {
  const CatalogImage image = TakeCatalogImage();
  const Bytes index = EncodeIndexFile(image);
  const Bytes data = EncodeDataFile(image);
  return std::string(index.begin(), index.end()) + "|" + std::string(data.begin(), data.end());
}

// A group replacing the files at `dir` + each name, nothing kept or written yet.
ReplaceGroup GroupOf(const std::string& dir, std::initializer_list<const char*> names) {
  ReplaceGroup group{dir, {}};
  for (const char* name : names) {
    ReplacedFile file;
    file.target = dir + name;
    group.files.push_back(file);
  }
  return group;
}

struct SaveFault {
  const char* what;
  std::function<std::string(const std::string& dir)> setup;  // in the child, before the first save
  std::function<void(const std::string& dir)> spoil;         // in the child, after the first save
  const char* keys;                                          // the backup answer and the error key
};

class LoadSave : public support::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    support::ResetCatalogForTest();
    SetHeapFailureHandler(console::HeapErrorHandler);
  }
  void TearDown() override {
    support::ResetCatalogForTest();
    ShellTest::TearDown();
  }
  std::string CatalogFile(std::string_view name) const { return root + "/CATALOG/" + std::string(name); }
  std::string Read(std::string_view name) const { return ReadFile("CATALOG/" + std::string(name)); }
  bool Exists(std::string_view name) const { return fs::exists(CatalogFile(name)); }
  // Hidden scratch names a save leaves behind (there must be none; the lock file is no scratch).
  int Leftovers() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(root + "/CATALOG")) {
      const std::string name = entry.path().filename().string();
      count += name.starts_with(".vexa-") && name != catalog::kLockFileName;
    }
    return count;
  }
  void WriteCatalogFile(std::string_view name, const Bytes& bytes) const {
    WriteFile("CATALOG/" + std::string(name), std::string(bytes.begin(), bytes.end()));
  }
  // Reverses the display order, as a sort would, and names the order.
  static void ReverseOrder(SortOrder kind) {
    for (int i = 1; i <= SlotCount; ++i) {
      SortIndex[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(SlotCount + 1 - i);
    }
    SortKind = kind;
  }
  // In a child process: a first save, the disk spoilt, a changed catalogue saved again. Reports
  // the second save's result, CatalogSaved, whether all three files kept their bytes, the scratch
  // files and backups left, and whether every key was taken (the error box takes the last).
  std::vector<int> RunFault(const SaveFault& fault) {
    try {
      return RunFaultSteps(fault);
    } catch (...) {
      return {-9};  // the child must never run on into the rest of the tests
    }
  }
  std::vector<int> RunFaultSteps(const SaveFault& fault) {
    settings::config.AutoLoad = 'S';
    BuildTwoVolumes();
    if (!SaveCatalog()) return {-1};
    auto read = [&](const char* name) { return ReadFile(std::string("CATALOG/") + name); };
    const std::string data = read("CAT.DAT"), index = read("CAT.IND"), srt = read("CAT.SRT");
    fault.spoil(root + "/CATALOG");
    if (!AddTestVolume({"THIRD", 1, {{"T.TXT", 1, kTime}}, {}})) return {-2};
    term.Type(fault.keys);
    const bool saved = SaveCatalog();
    const bool same = read("CAT.DAT") == data && read("CAT.IND") == index && read("CAT.SRT") == srt;
    return {saved, CatalogSaved, same, Leftovers(), fs::exists(root + "/CATALOG/CAT.DAB"), term.ScriptDone()};
  }
};

// ---- Round trips ----------------------------------------------------------------------------

TEST_F(LoadSave, SaveThenLoadRestoresCatalogueAndSortStateForEachAutoLoadMode) {
  struct Case {
    char autoLoad;
    bool sortStateKept;
  };
  for (const Case c : {Case{'S', true}, Case{'B', true}, Case{'Y', false}, Case{'N', false}}) {
    SCOPED_TRACE(std::string("AutoLoad ") + c.autoLoad);
    fs::remove_all(root + "/CATALOG");
    support::ResetCatalogForTest();
    settings::config.AutoLoad = c.autoLoad;
    BuildTwoVolumes();
    ReverseOrder(SortOrder::kSize);
    const std::string saved = CatalogBytes();
    ASSERT_TRUE(SaveCatalog());  // the first save asks nothing
    EXPECT_TRUE(CatalogSaved);
    EXPECT_FALSE(DataInMemory);
    EXPECT_EQ(Exists("CAT.SRT"), c.sortStateKept);
    EXPECT_EQ(Leftovers(), 0);

    support::ResetCatalogForTest();
    ASSERT_TRUE(LoadCatalog(false));
    EXPECT_EQ(CatalogBytes(), saved);
    EXPECT_TRUE(CatalogIsSound());
    EXPECT_TRUE(DataInMemory);
    EXPECT_EQ(SortKind, c.sortStateKept ? SortOrder::kSize : SortOrder::kUnsorted);
    EXPECT_EQ(SortIndex[1], c.sortStateKept ? SlotCount : 1);
    EXPECT_TRUE(term.ScriptDone());
  }
}

TEST_F(LoadSave, StartUpLoadsForYAndBAndReadsTheSortStateForB) {
  settings::config.AutoLoad = 'S';
  BuildTwoVolumes();
  ReverseOrder(SortOrder::kName);
  ASSERT_TRUE(SaveCatalog());
  struct Case {
    char autoLoad;
    int slots;
    SortOrder kind;
  };
  for (const Case c : {Case{'Y', 12, SortOrder::kUnsorted}, Case{'B', 12, SortOrder::kName},
                       Case{'S', 0, SortOrder::kUnsorted}, Case{'N', 0, SortOrder::kUnsorted}}) {
    SCOPED_TRACE(std::string("AutoLoad ") + c.autoLoad);
    support::ResetCatalogForTest();
    settings::config.AutoLoad = c.autoLoad;
    AutoLoadCatalog();
    AutoLoadSortState();
    EXPECT_EQ(SlotCount, c.slots);
    EXPECT_EQ(SortKind, c.kind);
    EXPECT_EQ(DataInMemory, c.slots > 0);
    EXPECT_TRUE(CatalogIsSound());
    EXPECT_TRUE(term.ScriptDone());
  }
}

TEST_F(LoadSave, EmptyFilesLoadAsTheEmptyCatalogue) {
  WriteFile("CATALOG/CAT.DAT", "");
  WriteFile("CATALOG/CAT.IND", "");
  ASSERT_TRUE(LoadCatalog(false));
  EXPECT_EQ(SlotCount, 0);
  EXPECT_EQ(VolumeCount, 0);
  EXPECT_TRUE(DataInMemory);
  EXPECT_TRUE(CatalogIsSound());
}

TEST_F(LoadSave, SortStateIsLeftAloneWithoutBOrS) {
  settings::config.AutoLoad = 'N';
  WriteFile("CATALOG/CAT.SRT", "old sort state");
  BuildTwoVolumes();
  ASSERT_TRUE(SaveCatalog());
  EXPECT_EQ(Read("CAT.SRT"), "old sort state");
}

TEST_F(LoadSave, AnUnusableSortStateFallsBackToSlotOrder) {
  settings::config.AutoLoad = 'S';
  BuildTwoVolumes();
  ReverseOrder(SortOrder::kName);
  ASSERT_TRUE(SaveCatalog());
  const std::string good = Read("CAT.SRT");
  struct Case {
    const char* what;
    std::string srt;
    bool errorShown;
  };
  std::string twice = good;
  twice[4] = twice[2];
  twice[5] = twice[3];
  const std::vector<Case> cases{
      {"slot twice", twice, false}, {"cut short", good.substr(0, 100), true}, {"missing", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(CatalogFile("CAT.SRT"));
    if (!c.srt.empty()) WriteFile("CATALOG/CAT.SRT", c.srt);
    ReverseOrder(SortOrder::kDate);
    if (c.errorShown) term.Type(" ");
    ReadSortState();
    EXPECT_EQ(SortKind, SortOrder::kUnsorted);
    EXPECT_EQ(SortIndex[1], 1);
    EXPECT_TRUE(term.ScriptDone());
  }
}

// ---- Backups --------------------------------------------------------------------------------

TEST_F(LoadSave, BackupsHoldThePreviousSave) {
  BuildTwoVolumes();
  ASSERT_TRUE(SaveCatalog());
  const std::string firstData = Read("CAT.DAT");
  const std::string firstIndex = Read("CAT.IND");
  EXPECT_FALSE(Exists("CAT.DAB"));

  ASSERT_TRUE(AddTestVolume({"GAMMA", 1, {{"G.TXT", 1, kTime}}, {}}));
  term.Type("y");
  ASSERT_TRUE(SaveCatalog());
  EXPECT_EQ(Read("CAT.DAB"), firstData);
  EXPECT_EQ(Read("CAT.INB"), firstIndex);
  const std::string secondData = Read("CAT.DAT");
  EXPECT_NE(secondData, firstData);

  ASSERT_TRUE(AddTestVolume({"DELTA", 1, {}, {}}));
  term.Type("Y");
  ASSERT_TRUE(SaveCatalog());
  EXPECT_EQ(Read("CAT.DAB"), secondData);
  EXPECT_EQ(Leftovers(), 0);
}

TEST_F(LoadSave, BackupAnswersDecideWhatIsWritten) {
  struct Case {
    const char* keys;
    bool saved;
    bool backups;
  };
  const std::vector<Case> cases{{"Y", true, true},  {"y", true, true},       {"n", true, false},
                                {"x", true, false}, {"{Esc}", false, false}, {"{Left}", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    fs::remove_all(root + "/CATALOG");
    support::ResetCatalogForTest();
    BuildTwoVolumes();
    ASSERT_TRUE(SaveCatalog());
    const std::string before = Read("CAT.DAT");
    ASSERT_TRUE(AddTestVolume({"NEW", 1, {}, {}}));
    term.Type(c.keys);
    EXPECT_EQ(SaveCatalog(), c.saved);
    EXPECT_EQ(CatalogSaved, c.saved);
    EXPECT_EQ(Read("CAT.DAT") != before, c.saved);
    EXPECT_EQ(Exists("CAT.DAB"), c.backups);
    EXPECT_EQ(Exists("CAT.INB"), c.backups);
    EXPECT_TRUE(term.ScriptDone());  // a key without a character is read whole
  }
}

TEST_F(LoadSave, EmptyCatalogueSavesNothingAndCountsAsSafe) {
  EXPECT_TRUE(SaveCatalog());
  EXPECT_FALSE(fs::exists(root + "/CATALOG"));
}

// ---- Saves that fail --------------------------------------------------------------------------

void FillDisk(const std::string& dir) {
  std::ofstream filler(dir + "/filler", std::ios::binary);
  const std::string block(4096, 'f');
  for (int i = 0; i < 1000 && filler.write(block.data(), block.size()); ++i) filler.flush();
}

TEST_F(LoadSave, FailedSaveLeavesThePreviousFilesExactly) {
  fs::create_directories(root + "/CATALOG");
  const std::vector<SaveFault> faults{
      {"disk full, no backups", [](const std::string& d) { return support::MountTmpfs(d, "size=64k"); }, FillDisk,
       "n "},
      {"disk full, with backups", [](const std::string& d) { return support::MountTmpfs(d, "size=64k"); }, FillDisk,
       "y "},
      {"read-only file system", [](const std::string& d) { return support::MountTmpfs(d, "size=1m"); },
       [](const std::string& d) { mount(nullptr, d.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr); }, " "},
      {"directory without write permission", [](const std::string&) { return std::string(); },
       [](const std::string& d) {
         for (const char* name : {"/CAT.DAT", "/CAT.IND", "/CAT.SRT"}) chmod((d + name).c_str(), 0666);
         chmod(d.c_str(), 0555);
         chmod(fs::path(d).parent_path().c_str(), 0755);
         const std::string reason = support::BecomeNobody();
         if (!reason.empty()) _exit(3);
       },
       "y "},
  };
  std::string skipped;
  for (const SaveFault& fault : faults) {
    SCOPED_TRACE(fault.what);
    const std::string dir = root + "/CATALOG";
    const support::ChildReport report =
        support::RunInChild([&] { return fault.setup(dir); }, [&] { return RunFault(fault); });
    if (!report.skipped.empty()) {
      skipped += std::string(fault.what) + ": " + report.skipped + "; ";
      continue;
    }
    ASSERT_FALSE(report.failed);
    const std::vector<int> expected{0, 0, 1, 0, 0, 1};  // failed, unsaved, bytes kept, no scratch, no backup, key taken
    EXPECT_EQ(report.values, expected);
    chmod(dir.c_str(), 0755);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;  // the cases that ran keep their failures
}

// A rename that fails part-way puts back what the earlier renames replaced.
TEST_F(LoadSave, ReplaceGroupRollsBackWhenALaterRenameFails) {
  const std::string dir = root + "/G";
  fs::create_directories(dir);
  WriteFile("G/FIRST", "old first");
  // The last cannot be renamed into place.
  ReplaceGroup group = GroupOf(dir, {"/FIRST", "/SECOND", "/MISSING/THIRD"});
  ASSERT_EQ(KeepOriginals(group), 0);
  const Bytes contents{'n', 'e', 'w'};
  for (std::size_t i = 0; i < 3; ++i) ASSERT_EQ(WriteReplacement(group, i, contents), 0);
  EXPECT_NE(CommitGroup(group), 0);
  DiscardGroup(group);
  EXPECT_EQ(ReadFile("G/FIRST"), "old first");
  EXPECT_FALSE(fs::exists(dir + "/SECOND"));
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1);  // FIRST alone: no scratch names, SECOND removed again
}

// The new files are synced at the commit, all of them before the intent is written, then the
// directory before the renames and after: six syncs for three files. A sync of a new file that
// fails stops the commit before any intent or rename, and the files stay as they were.
TEST_F(LoadSave, ReplaceGroupSyncsEveryNewFileBeforeTheIntentNamesIt) {
  const std::string dir = root + "/S";
  fs::create_directories(dir);
  const auto scratchNames = [&] {
    std::string names;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".vexa-intent")) names += "intent ";
      if (name.starts_with(".vexa-new")) names += "new ";
    }
    return names;
  };
  const auto runCommit = [&](dos::FaultPlan plan) {
    WriteFile("S/FIRST", "old first");
    WriteFile("S/SECOND", "old second");
    fs::remove(dir + "/THIRD");
    ReplaceGroup group = GroupOf(dir, {"/FIRST", "/SECOND", "/THIRD"});
    EXPECT_EQ(KeepOriginals(group), 0);
    const Bytes contents{'n', 'e', 'w'};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(WriteReplacement(group, i, contents), 0);
    const dos::ScopedFault fault(std::move(plan));
    const int code = CommitGroup(group);
    const int syncs = dos::FaultOperationsSeen();
    DiscardGroup(group);
    return std::pair{code, syncs};
  };
  const auto [code, syncs] = runCommit({dos::FaultKind::Sync, 1000, EIO, false, {}});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(syncs, 6) << "three new files, the intent, the directory before and after the renames";
  EXPECT_EQ(ReadFile("S/FIRST") + ReadFile("S/SECOND") + ReadFile("S/THIRD"), "newnewnew");
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("the sync of new file " + std::to_string(n) + " fails");
    std::string before;
    const auto [failed, _] = runCommit({dos::FaultKind::Sync, n, EIO, false, [&] { before = scratchNames(); }});
    EXPECT_NE(failed, 0);
    EXPECT_EQ(before, "new new new ") << "no intent before every new file is synced";
    EXPECT_EQ(ReadFile("S/FIRST"), "old first");
    EXPECT_EQ(ReadFile("S/SECOND"), "old second");
    EXPECT_FALSE(fs::exists(dir + "/THIRD"));
    EXPECT_EQ(scratchNames(), "");
  }
}

// A replaced file keeps its permission bits exactly, narrower or wider than the creation mask
// gives, also through a link to it; a file made anew gets the usual ones.
TEST_F(LoadSave, ReplaceGroupKeepsEachTargetsPermissionBits) {
  const std::string dir = root + "/P";
  fs::create_directories(dir);
  const mode_t mask = ::umask(022);
  for (const mode_t mode : {0600, 0640, 0664, 0666}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    WriteFile("P/PLAIN", "old");
    WriteFile("P/NAMED", "old");
    fs::remove(dir + "/LINK");
    fs::remove(dir + "/NEW");
    fs::create_symlink("NAMED", dir + "/LINK");
    for (const char* name : {"/PLAIN", "/NAMED"}) ::chmod((dir + name).c_str(), mode);
    ReplaceGroup group = GroupOf(dir, {"/PLAIN", "/LINK", "/NEW"});
    ASSERT_EQ(KeepOriginals(group), 0);
    const Bytes contents{'n', 'e', 'w'};
    for (std::size_t i = 0; i < 3; ++i) ASSERT_EQ(WriteReplacement(group, i, contents), 0);
    ASSERT_EQ(CommitGroup(group), 0);
    DiscardGroup(group);
    for (const char* name : {"/PLAIN", "/LINK", "/NEW"}) {
      struct stat info {};
      ASSERT_EQ(::lstat((dir + name).c_str(), &info), 0);
      EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
      EXPECT_EQ(info.st_mode & 07777, std::string(name) == "/NEW" ? 0644u : mode) << name;
      EXPECT_EQ(ReadFile("P" + std::string(name)), "new");
    }
  }
  ::umask(mask);
}

// ---- Loads that fail ---------------------------------------------------------------------------

TEST_F(LoadSave, DamagedFilesLeaveTheCatalogueInMemory) {
  BuildTwoVolumes();
  const CatalogImage image = TakeCatalogImage();
  const Bytes goodIndex = EncodeIndexFile(image);
  const Bytes goodData = EncodeDataFile(image);
  support::ResetCatalogForTest();
  SetHeapFailureHandler(console::HeapErrorHandler);
  ASSERT_TRUE(AddTestVolume({"KEEP", 7, {{"MINE.TXT", 1, kTime}}, {{"WORK", {{"A.TXT", 2, kTime}}}}}));
  ASSERT_TRUE(AttachTestComment(2, "unsaved work"));
  const std::string inMemory = CatalogBytes();

  struct Case {
    const char* what;
    std::function<void(Bytes& index, Bytes& data)> damage;
    const char* errorText;  // first row of the error box
  };
  const std::vector<Case> cases{
      {"data cut short", [](Bytes&, Bytes& d) { d.resize(d.size() - 30); }, "Disk Read Error"},
      {"index cut short", [](Bytes& i, Bytes&) { i.resize(15); }, "Disk Read Error"},
      {"huge slot count",
       [](Bytes& i, Bytes&) {
         i[1] = 0xFF;
         i[2] = 0x7F;
       },
       " - CAT.IND is damaged:"},
      {"chain loops", [](Bytes&, Bytes& d) { d[1 + 27 * 1 + 55 * 2] = 6; },
       " - CAT.DAT is damaged:"},  // slot 6 links to 6
      {"comment slot zero",
       [](Bytes&, Bytes& d) {
         d[d.size() - 55 + 42] = 0;
         d[d.size() - 55 + 43] = 0;
       },
       " - CAT.DAT is damaged:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes index = goodIndex;
    Bytes data = goodData;
    c.damage(index, data);
    WriteCatalogFile("CAT.IND", index);
    WriteCatalogFile("CAT.DAT", data);
    term.Type("y ");
    EXPECT_FALSE(LoadCatalog(false));
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_EQ(term.Row(14).substr(27, std::string(c.errorText).size()), c.errorText) << term.Dump();
    EXPECT_EQ(CatalogBytes(), inMemory);
    EXPECT_TRUE(CatalogIsSound());
    EXPECT_FALSE(CatalogSaved);
    EXPECT_EQ(dos::PendingIoResult(), 0);
  }
}

// The new catalogue gets the room of the old one: a load works when either fits the budget
// alone, and one that does not fit keeps the old catalogue.
TEST_F(LoadSave, LoadNearTheHeapBudgetReplacesOrKeepsWhole) {
  support::VolumeSpec bigVolume{"BIG", 1, {}, {}};
  for (int i = 0; i < 300; ++i) bigVolume.rootFiles.push_back({"F" + std::to_string(i), i, kTime});
  ASSERT_TRUE(AddTestVolume(bigVolume));
  const CatalogImage bigImage = TakeCatalogImage();
  const std::size_t bigBytes = sizeof(FileRec) * 301;
  WriteCatalogFile("CAT.IND", EncodeIndexFile(bigImage));
  WriteCatalogFile("CAT.DAT", EncodeDataFile(bigImage));

  for (const bool fits : {true, false}) {
    SCOPED_TRACE(fits ? "fits alone" : "too big");
    support::ResetCatalogForTest();
    SetHeapBudget(fits ? bigBytes + 100 : bigBytes - 1);
    ResetCatalogState();
    SetHeapFailureHandler(console::HeapErrorHandler);
    support::VolumeSpec small{"SMALL", 1, {}, {}};
    for (int i = 0; i < 100; ++i) small.rootFiles.push_back({"S" + std::to_string(i), i, kTime});
    ASSERT_TRUE(AddTestVolume(small));  // small + big exceed the budget either way
    ASSERT_LT(LargestFreeBlock(), bigBytes);
    const std::string smallBytes = CatalogBytes();
    term.Type(fits ? "y" : "y ");  // the heap error takes a key
    EXPECT_EQ(LoadCatalog(false), fits);
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_TRUE(CatalogIsSound());
    EXPECT_EQ(SlotCount, fits ? 301 : 101);
    if (!fits) {
      EXPECT_EQ(CatalogBytes(), smallBytes);
      EXPECT_EQ(term.Row(14).substr(27, 36), "        A 'Heap Error' has occurred.");
    }
  }
}

// With room for the new catalogue beside the old one, the old one's records are all given back
// and only the new one's stay in the heap, load after load; its extras go with it.
TEST_F(LoadSave, LoadWithRoomToSpareLeavesOnlyTheNewRecords) {
  support::VolumeSpec bigVolume{"BIG", 1, {}, {}};
  for (int i = 0; i < 300; ++i) bigVolume.rootFiles.push_back({"F" + std::to_string(i), i, kTime});
  ASSERT_TRUE(AddTestVolume(bigVolume));
  const CatalogImage bigImage = TakeCatalogImage();
  WriteCatalogFile("CAT.IND", EncodeIndexFile(bigImage));
  WriteCatalogFile("CAT.DAT", EncodeDataFile(bigImage));
  const std::string bigBytes = CatalogBytes();

  support::ResetCatalogForTest();
  support::VolumeSpec small{"SMALL", 1, {}, {}};
  for (int i = 0; i < 100; ++i) small.rootFiles.push_back({"S" + std::to_string(i), i, kTime});
  ASSERT_TRUE(AddTestVolume(small));
  EntryExtra extra;
  extra.hostName = "s0 on the host";
  SlotTable[2].extra = ExtraRef(extra);
  ASSERT_GT(LargestFreeBlock(), 2 * sizeof(FileRec) * 301);
  for (int load = 1; load <= 2; ++load) {
    SCOPED_TRACE("load " + std::to_string(load));
    term.Type("y");
    ASSERT_TRUE(LoadCatalog(false));
    EXPECT_EQ(CatalogBytes(), bigBytes);
    EXPECT_TRUE(CatalogIsSound());
    EXPECT_EQ(HeapBytesInUse(), sizeof(FileRec) * 301) << "the records of the catalogue before are given back";
    EXPECT_EQ(SlotTable[2].extra, nullptr);
  }
}

// Mappings off for one scope, as on a file system that cannot map files.
struct NoMappings {
  explicit NoMappings(bool off) { dos::AllowMappings(!off); }
  ~NoMappings() { dos::AllowMappings(true); }
};

// The data file is mapped whole where it can be, else read in pieces of 64 KiB: a catalogue
// whose file spans several pieces loads whole either way, with its companion's extras (checked
// against the whole bytes) when it has one.
TEST_F(LoadSave, ADataFileOfSeveralPiecesLoadsWholeWithOrWithoutItsCompanion) {
  settings::config.AutoLoad = 'N';
  for (const auto& [mapped, withExtras] : {std::pair{true, false}, {true, true}, {false, false}, {false, true}}) {
    SCOPED_TRACE(std::string(mapped ? "mapped, " : "read, ") + (withExtras ? "with a companion" : "without a companion"));
    const NoMappings readOnly(!mapped);
    fs::remove_all(root + "/CATALOG");
    support::ResetCatalogForTest();
    support::VolumeSpec big{"BIG", 1, {}, {{"SUB", {{"IN.TXT", 5, kTime}}}}};
    for (int i = 0; i < 2999; ++i) big.rootFiles.push_back({"F" + std::to_string(i), i, kTime + i});
    ASSERT_TRUE(AddTestVolume(big));
    for (int s = 2; s <= SlotCount; s += 3) ASSERT_TRUE(AttachTestComment(s, "comment " + std::to_string(s)));
    if (withExtras) {
      EntryExtra extra;
      extra.hostName = "far into the file";
      SlotTable[static_cast<std::size_t>(SlotCount - 1)].extra = ExtraRef(extra);
    }
    const std::string saved = CatalogBytes();
    ASSERT_TRUE(SaveCatalog());
    ASSERT_GT(fs::file_size(CatalogFile("CAT.DAT")), 2 * 65536u);
    ASSERT_EQ(Exists("CAT.LFN"), withExtras);

    support::ResetCatalogForTest();
    ASSERT_TRUE(LoadCatalog(false));
    EXPECT_EQ(RecordsInMappedFile(), mapped);
    EXPECT_EQ(CatalogBytes(), saved);
    EXPECT_TRUE(CatalogIsSound());
    const ExtraView extra = ExtraOf(SlotCount - 1);
    EXPECT_EQ(extra && extra.hostName() == "far into the file", withExtras);
    EXPECT_TRUE(term.ScriptDone()) << "no companion refusal";
    ASSERT_TRUE(SettleLoadedCatalog());
    EXPECT_FALSE(RecordsInMappedFile());
    EXPECT_EQ(CatalogBytes(), saved);
  }
}

// A load leaves the records where the data file's mapping holds them: a comment edited there is
// the catalogue's own, never written to the file, and is kept when the records are copied out;
// another run's save meanwhile (the name replaced) leaves them as they are.
TEST_F(LoadSave, MappedRecordsAreTheCataloguesOwnUntilCopiedOut) {
  settings::config.AutoLoad = 'N';
  BuildTwoVolumes();
  ASSERT_TRUE(SaveCatalog());
  const std::string data = Read("CAT.DAT");
  support::ResetCatalogForTest();
  ASSERT_TRUE(LoadCatalog(false));
  ASSERT_TRUE(RecordsInMappedFile());
  int commented = 1;
  while (commented <= SlotCount && SlotTable[static_cast<std::size_t>(commented)].comment == nullptr) ++commented;
  ASSERT_LE(commented, SlotCount);
  SlotTable[static_cast<std::size_t>(commented)].comment->text = "edited where the file is mapped";
  const std::string edited = CatalogBytes();
  EXPECT_EQ(Read("CAT.DAT"), data) << "nothing written back";
  WriteFile("CATALOG/OTHER.DAT", "another run's save");
  fs::rename(CatalogFile("OTHER.DAT"), CatalogFile("CAT.DAT"));
  ASSERT_TRUE(SettleLoadedCatalog());
  EXPECT_FALSE(RecordsInMappedFile());
  EXPECT_EQ(CatalogBytes(), edited);
  EXPECT_TRUE(CatalogIsSound());
  EXPECT_EQ(dos::TakeIoResult(), 0);
}

// A data file that another program cuts short or writes in place between the load and the copy
// out of its mapping: a read past its new end finds zeros (no bus error ends the program), the
// copy tells it, the catalogue is cleared with 100 "Disk Read Error" pending, and the file stays
// as that program left it.
TEST_F(LoadSave, AFileChangedUnderTheMappingLeavesNoCatalogue) {
  settings::config.AutoLoad = 'N';
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes{
      {"cut short", [](const std::string& path) { fs::resize_file(path, 100); }},
      {"cut to nothing", [](const std::string& path) { fs::resize_file(path, 0); }},
      {"written in place",
       [](const std::string& path) {
         std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(200);
         file.put('X');
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    fs::remove_all(root + "/CATALOG");  // saved as new files: no backup question
    support::ResetCatalogForTest();
    support::VolumeSpec big{"BIG", 1, {}, {}};
    for (int i = 0; i < 400; ++i) big.rootFiles.push_back({"F" + std::to_string(i), i, kTime});
    ASSERT_TRUE(AddTestVolume(big));
    ASSERT_TRUE(SaveCatalog());
    ASSERT_GT(fs::file_size(CatalogFile("CAT.DAT")), 2 * 4096u) << "pages past the cut";
    // Saved long ago, so that the write in place is seen by its time as well as by its bytes.
    fs::last_write_time(CatalogFile("CAT.DAT"), fs::file_time_type::clock::now() - std::chrono::hours(1));
    support::ResetCatalogForTest();
    ASSERT_TRUE(LoadCatalog(false));
    ASSERT_TRUE(RecordsInMappedFile());
    change(CatalogFile("CAT.DAT"));
    const std::string after = Read("CAT.DAT");
    EXPECT_FALSE(SettleLoadedCatalog());
    EXPECT_EQ(dos::TakeIoResult(), dos::kDiskReadError);
    EXPECT_EQ(SlotCount, 0);
    EXPECT_FALSE(DataInMemory);
    EXPECT_TRUE(CatalogSaved);
    EXPECT_FALSE(RecordsInMappedFile());
    EXPECT_TRUE(CatalogIsSound());
    EXPECT_EQ(Read("CAT.DAT"), after);
  }
}

// A load hands the decoded records to the pools when the release left them empty, and makes them
// one by one when records below the mark stay there: the same catalogue either way, the budget
// counted the same, and entries made after the load go on from it.
TEST_F(LoadSave, LoadGivesTheSameCatalogueWhetherThePoolsTakeTheRecordsOverOrNot) {
  settings::config.AutoLoad = 'N';
  BuildTwoVolumes();
  ASSERT_TRUE(SaveCatalog());
  const std::string saved = CatalogBytes();
  const std::size_t recordBytes = HeapBytesInUse();
  for (const bool recordBelowMark : {false, true}) {
    SCOPED_TRACE(recordBelowMark ? "a record below the mark" : "empty pools");
    support::ResetCatalogForTest();
    SetHeapFailureHandler(console::HeapErrorHandler);
    FileRef below;
    if (recordBelowMark) {
      below = NewRecord<FileRec>();
      CatalogHeapMark = MarkHeap();
    }
    ASSERT_TRUE(LoadCatalog(false));
    EXPECT_EQ(CatalogBytes(), saved);
    EXPECT_TRUE(CatalogIsSound());
    EXPECT_EQ(HeapBytesInUse(), recordBytes + (recordBelowMark ? sizeof(FileRec) : 0));
    ASSERT_TRUE(AddTestVolume({"THIRD", 1, {{"T.TXT", 1, kTime}}, {}}));
    ASSERT_TRUE(AttachTestComment(SlotCount, "after the load"));
    EXPECT_TRUE(CatalogIsSound());
    EXPECT_EQ(recordBelowMark, IsLiveRecord(below));
    term.Type("y");
    ASSERT_TRUE(LoadCatalog(false));  // and a second load over it
    EXPECT_EQ(CatalogBytes(), saved);
    EXPECT_TRUE(CatalogIsSound());
  }
}

}  // namespace
}  // namespace vexa::catalog
