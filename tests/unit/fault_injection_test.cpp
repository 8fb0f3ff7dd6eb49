// Every I/O path run again and again with its Nth host operation failing (N rising until a run
// meets no fault): saves, loads, walks, reports, printers and the recovery copy. After each run
// the files are compared byte for byte, the catalogue's invariants checked, and what the user
// was shown in the error box is read back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/file_guard.h"
#include "catalog/formats.h"
#include "catalog/invariants.h"
#include "catalog/load.h"
#include "catalog/recovery_copy.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "console/errors.h"
#include "console/keyboard.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "platform/scripted_terminal.h"
#include "reports/print_device.h"
#include "reports/reports_menu.h"
#include "scan/catalog_volume.h"
#include "scan/directory_walk.h"
#include "settings/settings.h"
#include "shell/exit.h"
#include "support/catalog_fixture.h"
#include "support/scan_fixture.h"
#include "support/shell_fixture.h"

namespace vexa {
namespace {

namespace fs = std::filesystem;
using dos::FaultKind;
using dos::FaultPlan;

// No run of a sweep needs more operations than this; a sweep that gets here never ended.
constexpr int kSweepLimit = 400;

const std::int32_t kTime = support::PackDateTime(1991, 3, 9, 14, 20, 0);

// The scripted terminal that also notes what the user was shown at every key wait: the first
// row of an error box, and the rows of the message box.
class RecordingTerminal : public platform::ScriptedTerminal {
 public:
  keys::KeyPress ReadKey() override {
    if (Row(13).substr(27, 5) == "ERROR") {
      std::string text = Row(14).substr(27, 51);
      text.erase(text.find_last_not_of(' ') + 1);
      errors.push_back(text);
    }
    for (int row = 16; row <= 19; ++row) messages += Row(row).substr(3, 51) + "\n";
    return ScriptedTerminal::ReadKey();
  }
  // Starts a run: no keys left, nothing noted.
  void Restart(std::string_view script) {
    while (!ScriptDone()) ScriptedTerminal::ReadKey();
    errors.clear();
    messages.clear();
    Type(script);
  }
  bool Showed(std::string_view text) const {
    for (const std::string& shown : errors) {
      if (shown.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string Shown() const {
    std::string all;
    for (const std::string& shown : errors) all += "[" + shown + "] ";
    return all;
  }
  std::vector<std::string> errors;
  std::string messages;
};

std::string Bytes(const catalog::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The catalogue in memory as its index and data files would hold it.
std::string CatalogueBytes() {
  const catalog::CatalogImage image = catalog::TakeCatalogImage();
  return Bytes(catalog::EncodeIndexFile(image)) + "|" + Bytes(catalog::EncodeDataFile(image));
}

// The files of a directory by name with their bytes.
std::map<std::string, std::string> DirectoryBytes(const std::string& directory) {
  std::map<std::string, std::string> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(directory, ignored)) {
    if (entry.path().filename() == catalog::kLockFileName) continue;  // empty, made by a save to stay
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// Makes a directory hold exactly these files.
void PutDirectoryBytes(const std::string& directory, const std::map<std::string, std::string>& files) {
  fs::remove_all(directory);
  fs::create_directories(directory);
  for (const auto& [name, bytes] : files) std::ofstream(directory + "/" + name, std::ios::binary) << bytes;
}

std::string Names(const std::map<std::string, std::string>& files) {
  std::string names;
  for (const auto& entry : files) names += entry.first + " ";
  return names;
}

int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// ---- The switch itself -----------------------------------------------------------------------

class FaultSwitch : public support::ShellTest {};

TEST_F(FaultSwitch, FailsTheNthOperationOfItsKindOnlyAndRunsItsActionOnce) {
  struct Case {
    const char* what;
    FaultPlan plan;
    std::vector<bool> writesOk;  // five record writes in a row
  };
  int actions = 0;
  const std::vector<Case> cases{
      {"the second write", {FaultKind::Write, 2, ENOSPC, false, {}}, {true, false, true, true, true}},
      {"the second write and every later one",
       {FaultKind::Write, 2, ENOSPC, true, {}},
       {true, false, false, false, false}},
      {"reads only: writes untouched", {FaultKind::Read, 1, EIO, false, {}}, {true, true, true, true, true}},
      {"any operation: the third", {FaultKind::Any, 3, ENOSPC, false, {}}, {true, true, false, true, true}},
      {"an action and no error", {FaultKind::Write, 1, 0, false, [&] { ++actions; }}, {true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dos::RecordFile file;
    dos::Assign(file, "C:\\F.DAT");
    ASSERT_TRUE(dos::Rewrite(file, 4));
    std::vector<bool> ok;
    {
      dos::ScopedFault fault(c.plan);
      for (int i = 0; i < 5; ++i) {
        const std::uint8_t record[4] = {1, 2, 3, static_cast<std::uint8_t>(i)};
        ok.push_back(dos::WriteRecord(file, record));
        if (!ok.back()) {
          EXPECT_EQ(dos::TakeIoResult(), 101);
        }
      }
    }
    EXPECT_EQ(ok, c.writesOk);
    EXPECT_TRUE(dos::Close(file));
    EXPECT_EQ(dos::TakeIoResult(), 0);
  }
  EXPECT_EQ(actions, 1);
  // Disarmed: nothing fails.
  dos::RecordFile file;
  dos::Assign(file, "C:\\F.DAT");
  EXPECT_TRUE(dos::Reset(file, 4));
  EXPECT_TRUE(dos::Close(file));
}

// ---- Save --------------------------------------------------------------------------------------

class FaultSave : public support::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    support::ResetCatalogForTest();
    catalog::SetHeapFailureHandler(console::HeapErrorHandler);
    crt::AttachTerminal(&recorder);
  }
  void TearDown() override {
    dos::DisarmFault();
    support::ResetCatalogForTest();
    ShellTest::TearDown();
  }
  std::string Catalog() const { return root + "/CATALOG"; }

  RecordingTerminal recorder;
};

void BuildCatalogue() {
  ASSERT_TRUE(support::AddTestVolume({"ALPHA",
                                      1200,
                                      {{"R1.TXT", 10, kTime}, {"R2.TXT", 20, kTime}},
                                      {{"DOCS", {{"D1.DOC", 30, kTime}}}, {"DOCS\\OLD", {{"X.BAK", 50, kTime}}}}}));
  ASSERT_TRUE(support::AttachTestComment(3, "second root file"));
}

// One way of failing a save, and the text the user must be shown for it at least once.
struct SaveFault {
  const char* what;
  FaultKind kind;
  int error;
  char backups;
  const char* shown;
};

// The files before a save and what the save must write.
struct SaveState {
  std::map<std::string, std::string> before;
  std::string memory;
  std::string newData;
  std::string newIndex;
};

// A save whose nth operation of the fault's kind fails, from the files of `state`; checks what
// it left. False when the run met no fault (the save then wrote the new files).
bool RunFaultedSave(const SaveFault& fault, int n, const SaveState& state, const std::string& directory,
                    RecordingTerminal& recorder, bool& showedExpected) {
  PutDirectoryBytes(directory, state.before);
  catalog::ResetFileGuardState();  // the files put back are this run's, not another run's
  catalog::CatalogSaved = false;
  recorder.Restart(std::string(1, fault.backups) + "    ");
  dos::ArmFault({fault.kind, n, fault.error, false, {}});
  const bool saved = catalog::SaveCatalog();
  const bool hit = dos::FaultWasHit();
  SCOPED_TRACE(std::string("hit: ") + (hit ? dos::FaultKindName(dos::FaultHitKind()) : "none"));
  dos::DisarmFault();
  const std::map<std::string, std::string> after = DirectoryBytes(directory);
  EXPECT_EQ(CatalogueBytes(), state.memory) << "a save never changes the catalogue in memory";
  EXPECT_TRUE(support::CatalogIsSound());
  EXPECT_EQ(dos::PendingIoResult(), 0);
  EXPECT_EQ(saved, catalog::CatalogSaved);
  if (!hit || saved) {
    // Complete: the new files in place, no scratch file left, the backups (if the fault came
    // while they were made) either moved or the older ones.
    EXPECT_TRUE(saved);
    EXPECT_EQ(Names(after), Names(state.before));
    EXPECT_EQ(after.at("CAT.DAT"), state.newData);
    EXPECT_EQ(after.at("CAT.IND"), state.newIndex);
    const auto backup = [&](const char* name, const char* previous) {
      return after.at(name) == state.before.at(previous) || after.at(name) == state.before.at(name);
    };
    EXPECT_TRUE(backup("CAT.INB", "CAT.IND") && backup("CAT.DAB", "CAT.DAT"));
  } else {
    EXPECT_EQ(after, state.before) << "files now: " << Names(after);
  }
  if (!hit) {
    EXPECT_EQ(recorder.Shown(), "");
    return false;
  }
  // A failure on the way there may show a later consequence (a directory that cannot be
  // entered is taken for a missing one), but never nothing.
  EXPECT_FALSE(recorder.errors.empty()) << "a failed operation must be shown";
  showedExpected = showedExpected || recorder.Showed(fault.shown);
  return true;
}

// A previous save with backups, then a change: the five files on disk are the state every
// failed save must leave exactly as it was.
TEST_F(FaultSave, EveryFailedSaveLeavesAllFiveFilesByteForByte) {
  const std::vector<SaveFault> faults{
      {"disk full, no backups", FaultKind::Any, ENOSPC, 'n', "Disk Full or Write Protected"},
      {"disk full, with backups", FaultKind::Any, ENOSPC, 'y', "Disk Full or Write Protected"},
      {"read-only directory", FaultKind::Any, EROFS, 'y', "Drive Not Ready"},
      {"I/O errors", FaultKind::Any, EIO, 'n', "Drive Not Ready"},
      {"every sync fails", FaultKind::Sync, EIO, 'y', "Drive Not Ready"},
      {"renames refused", FaultKind::Rename, EACCES, 'y', "File Access Denied"},
      {"mode changes fail", FaultKind::ChangeMode, EIO, 'y', "Drive Not Ready"},
  };
  settings::config.AutoLoad = 'S';
  BuildCatalogue();
  ASSERT_TRUE(catalog::SaveCatalog());
  ASSERT_TRUE(support::AddTestVolume({"BETA", 360, {{"B.TXT", 60, kTime}}, {{"SRC", {{"MAIN.C", 70, kTime}}}}}));
  recorder.Restart("y");
  ASSERT_TRUE(catalog::SaveCatalog());
  ASSERT_TRUE(support::AttachTestComment(2, "changed since"));
  const catalog::CatalogImage image = catalog::TakeCatalogImage();
  const SaveState state{DirectoryBytes(Catalog()), CatalogueBytes(), Bytes(catalog::EncodeDataFile(image)),
                        Bytes(catalog::EncodeIndexFile(image))};
  ASSERT_EQ(Names(state.before), "CAT.DAB CAT.DAT CAT.INB CAT.IND CAT.SRT ");

  for (const SaveFault& fault : faults) {
    SCOPED_TRACE(fault.what);
    bool showedExpected = false;
    int n = 1;
    while (n < kSweepLimit) {
      SCOPED_TRACE("operation " + std::to_string(n));
      if (!RunFaultedSave(fault, n, state, Catalog(), recorder, showedExpected)) break;
      ++n;
    }
    EXPECT_LT(n, kSweepLimit) << "the sweep never reached a run without a fault";
    EXPECT_GT(n, 1) << "no operation of this kind was met";
    EXPECT_TRUE(showedExpected) << fault.shown;
  }
}

// FAT, exFAT and FUSE file systems keep no modes and refuse every mode change (ENOSYS under
// FUSE, EPERM on vfat): a save over the old files completes all the same, backups included, and
// what it wrote loads back.
TEST_F(FaultSave, ModeChangesRefusedByTheFileSystemFailNoSave) {
  settings::config.AutoLoad = 'S';
  BuildCatalogue();
  ASSERT_TRUE(catalog::SaveCatalog());
  const std::map<std::string, std::string> previous = DirectoryBytes(Catalog());
  ASSERT_EQ(Names(previous), "CAT.DAT CAT.IND CAT.SRT ");
  ASSERT_TRUE(support::AttachTestComment(2, "changed since"));
  const std::string memory = CatalogueBytes();
  const catalog::CatalogImage image = catalog::TakeCatalogImage();
  for (const int error : {ENOSYS, EPERM, EOPNOTSUPP}) {
    SCOPED_TRACE(error);
    PutDirectoryBytes(Catalog(), previous);
    catalog::ResetFileGuardState();  // the files put back are this run's, not another run's
    catalog::CatalogSaved = false;
    recorder.Restart("y  ");
    {
      dos::ScopedFault fault({FaultKind::ChangeMode, 1, error, true, {}});
      EXPECT_TRUE(catalog::SaveCatalog()) << recorder.Shown();
      EXPECT_EQ(dos::FaultOperationsSeen(), 3) << "one mode change for each file replaced";
    }
    EXPECT_EQ(recorder.Shown(), "");
    EXPECT_TRUE(catalog::CatalogSaved);
    const std::map<std::string, std::string> after = DirectoryBytes(Catalog());
    ASSERT_EQ(Names(after), "CAT.DAB CAT.DAT CAT.INB CAT.IND CAT.SRT ");
    EXPECT_EQ(after.at("CAT.DAT"), Bytes(catalog::EncodeDataFile(image)));
    EXPECT_EQ(after.at("CAT.IND"), Bytes(catalog::EncodeIndexFile(image)));
    EXPECT_EQ(after.at("CAT.DAB"), previous.at("CAT.DAT"));
    EXPECT_EQ(after.at("CAT.INB"), previous.at("CAT.IND"));
    support::ResetCatalogForTest();
    ASSERT_TRUE(catalog::LoadCatalog(false));
    EXPECT_EQ(CatalogueBytes(), memory);
    EXPECT_TRUE(support::CatalogIsSound());
  }
}

// The first save of a catalogue, into a directory it has to make: a failure anywhere leaves no
// catalogue file behind (an empty .DAT or .IND would later load as an empty catalogue).
TEST_F(FaultSave, FailedFirstSaveLeavesNoCatalogueFile) {
  BuildCatalogue();
  const catalog::CatalogImage image = catalog::TakeCatalogImage();
  int failures = 0;
  int n = 1;
  for (; n < kSweepLimit; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n));
    fs::remove_all(Catalog());
    catalog::CatalogSaved = false;
    recorder.Restart("    ");
    dos::ArmFault({FaultKind::Any, n, ENOSPC, false, {}});
    const bool saved = catalog::SaveCatalog();
    const bool hit = dos::FaultWasHit();
    SCOPED_TRACE(std::string("hit: ") + (hit ? dos::FaultKindName(dos::FaultHitKind()) : "none"));
    dos::DisarmFault();
    const std::map<std::string, std::string> after = DirectoryBytes(Catalog());
    EXPECT_EQ(saved, catalog::CatalogSaved);
    EXPECT_TRUE(saved || hit);
    if (saved) {
      // A fault that did not matter (the placeholder's close, a listing of a directory that was
      // missing anyway) leaves a complete save.
      EXPECT_EQ(Names(after), "CAT.DAT CAT.IND ");
      EXPECT_EQ(after.at("CAT.DAT"), Bytes(catalog::EncodeDataFile(image)));
      EXPECT_EQ(after.at("CAT.IND"), Bytes(catalog::EncodeIndexFile(image)));
    } else {
      ++failures;
      EXPECT_EQ(Names(after), "") << "no catalogue file is left";
      EXPECT_TRUE(recorder.Showed("Disk Full or Write Protected")) << recorder.Shown();
    }
    if (!hit) break;
  }
  EXPECT_LT(n, kSweepLimit);
  EXPECT_GT(failures, 10);
}

// The catalogue directory removed after the load: the save makes it again; with its parent
// gone too, the save says so and the work stays unsaved in memory.
TEST_F(FaultSave, CatalogueDirectoryRemovedBetweenLoadAndSave) {
  struct Case {
    const char* what;
    const char* catalogPath;
    const char* removed;
    bool saved;
    const char* shown;
  };
  const std::vector<Case> cases{
      {"the directory", "C:\\CATALOG", "CATALOG", true, ""},
      {"the directory and its parent", "C:\\DATA\\CATALOG", "DATA", false, "Path Not Found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ResetCatalogForTest();
    settings::config.CatalogPath = c.catalogPath;
    fs::create_directories(root + "/DATA");
    BuildCatalogue();
    ASSERT_TRUE(catalog::SaveCatalog());
    support::ResetCatalogForTest();
    ASSERT_TRUE(catalog::LoadCatalog(false));
    ASSERT_TRUE(support::AttachTestComment(2, "changed after the load"));
    catalog::CatalogSaved = false;  // as the comment editor leaves it
    const std::string memory = CatalogueBytes();
    fs::remove_all(root + "/" + c.removed);
    recorder.Restart("  ");
    EXPECT_EQ(catalog::SaveCatalog(), c.saved);
    EXPECT_EQ(catalog::CatalogSaved, c.saved);
    EXPECT_EQ(CatalogueBytes(), memory);
    if (c.saved) {
      EXPECT_EQ(recorder.Shown(), "");
      support::ResetCatalogForTest();
      ASSERT_TRUE(catalog::LoadCatalog(false));
      EXPECT_EQ(CatalogueBytes(), memory) << "the files made again hold the catalogue";
    } else {
      EXPECT_TRUE(recorder.Showed(c.shown)) << recorder.Shown();
      EXPECT_FALSE(fs::exists(root + "/" + c.removed)) << "only the last level is ever made";
    }
    dos::SelectDisk(2);
    dos::ChangeDirectory("C:\\");
  }
}

// ---- Load --------------------------------------------------------------------------------------

class FaultLoad : public FaultSave {};

// Files that hold one catalogue, memory that holds another: every faulted load leaves one or the
// other whole, and a load that kept the old one said why.
TEST_F(FaultLoad, EveryFailedLoadKeepsTheCatalogueInMemoryWhole) {
  settings::config.AutoLoad = 'B';
  BuildCatalogue();
  ASSERT_TRUE(catalog::SaveCatalog());
  const std::string onDisk = CatalogueBytes();
  const auto buildInMemory = [] {
    support::ResetCatalogForTest();
    EXPECT_TRUE(support::AddTestVolume({"OTHER", 5, {{"ONLY.TXT", 1, kTime}}, {}}));
  };
  buildInMemory();
  const std::string inMemory = CatalogueBytes();
  for (const int error : {EIO, ENOSPC, EACCES}) {
    SCOPED_TRACE(error);
    int kept = 0;
    int n = 1;
    for (; n <= kSweepLimit; ++n) {
      SCOPED_TRACE("operation " + std::to_string(n));
      buildInMemory();
      recorder.Restart("Y    ");
      dos::ArmFault({FaultKind::Any, n, error, false, {}});
      const bool replaced = catalog::LoadCatalog(false);
      const bool hit = dos::FaultWasHit();
      SCOPED_TRACE(std::string("hit: ") + (hit ? dos::FaultKindName(dos::FaultHitKind()) : "none"));
      dos::DisarmFault();
      EXPECT_TRUE(support::CatalogIsSound());
      EXPECT_EQ(dos::PendingIoResult(), 0);
      const std::string now = CatalogueBytes();
      EXPECT_EQ(now, replaced ? onDisk : inMemory);
      if (!hit) {
        EXPECT_TRUE(replaced);
        break;
      }
      if (!replaced) {
        ++kept;
        EXPECT_FALSE(recorder.errors.empty()) << "a load that did not happen says so";
      }
    }
    EXPECT_LT(n, kSweepLimit);
    EXPECT_GT(kept, 0);
  }
}

// ---- Walk --------------------------------------------------------------------------------------

class FaultWalk : public support::ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    catalog::SetHeapFailureHandler(console::HeapErrorHandler);
    crt::AttachTerminal(&recorder);
    MakeDisk({"TOP.TXT", "DOCS/A.TXT", "DOCS/B.TXT", "DOCS/OLD/C.TXT", "SRC/MAIN.C", "SRC/LIB/UTIL.C", "EMPTY/"});
    LabelDisk("WALKED");
    MakeHost();
  }
  void TearDown() override {
    dos::DisarmFault();
    ScanTest::TearDown();
  }
  // The walk alone into a new volume, with `plan` armed for the walk only.
  static void WalkNewVolume(FaultPlan plan) {
    console::SelectDrive('B');
    dos::ChangeDirectory("\\");
    catalog::CurrentVolumeName = "WALKED     ";
    ASSERT_FALSE(scan::PrepareVolume()) << "no new volume was opened";
    catalog::ChainTail = 0;
    scan::DirectoryLimitReached = false;
    dos::ArmFault(std::move(plan));
    scan::ReadDirectoryTree();
    catalog::CloseVolume();
    catalog::RestoreSlotOrder();
  }
  // Menu choice 2 on the disk, with keys for whatever it may ask: ESC gives up a manual name,
  // Y updates a catalogued disk, ESC takes an error box away.
  bool RunCatalogVolume() {
    recorder.Restart("{Esc}Y{Esc}{Esc}{Esc}{Esc}");
    try {
      scan::CatalogVolume();
      console::IoFailed();  // as the main menu does after every command
    } catch (const platform::ScriptExhausted& e) {
      exhausted = e.what();
      return false;
    }
    return true;
  }
  // Every file entry names a file that lies in its directory on the disk.
  ::testing::AssertionResult EntriesAreWhereTheyLie() const {
    for (int s = 1; s <= catalog::SlotCount; ++s) {
      const catalog::CatalogSlot& slot = catalog::SlotTable[static_cast<std::size_t>(s)];
      if (catalog::KindOf(*slot.file) != catalog::EntryKind::kFile) continue;
      std::string path = slot.dir != nullptr ? slot.dir->path.str() : "";
      std::replace(path.begin(), path.end(), '\\', '/');
      const std::string file = (path.empty() ? "" : path + "/") + slot.file->name.str();
      if (!fs::exists(DiskPath(file))) return ::testing::AssertionFailure() << "slot " << s << ": " << file;
    }
    return ::testing::AssertionSuccess();
  }

  RecordingTerminal recorder;
  std::string exhausted;  // the screen where the keys ran out
};

// Directories that cannot be listed or entered, at every listing in turn: the catalogue stays
// sound and never holds a file under a directory it does not lie in.
TEST_F(FaultWalk, UnreadableDirectoriesAtEveryListing) {
  WalkNewVolume({FaultKind::List, kSweepLimit, 0, false, {}});
  dos::DisarmFault();
  const std::vector<support::SlotRow> whole = support::SnapshotCatalog();
  ASSERT_EQ(whole.size(), 12u) << support::FormatRows(whole);
  for (const int error : {EACCES, EIO}) {
    SCOPED_TRACE(error);
    int n = 1;
    for (; n <= kSweepLimit; ++n) {
      SCOPED_TRACE("listing " + std::to_string(n));
      support::ResetCatalogForTest();
      WalkNewVolume({FaultKind::List, n, error, false, {}});
      dos::TakeIoResult();
      const bool hit = dos::FaultWasHit();
      SCOPED_TRACE(std::string("hit: ") + (hit ? dos::FaultKindName(dos::FaultHitKind()) : "none"));
      dos::DisarmFault();
      EXPECT_TRUE(support::CatalogIsSound());
      EXPECT_TRUE(EntriesAreWhereTheyLie()) << support::FormatRows(support::SnapshotCatalog());
      if (!hit) {
        EXPECT_EQ(support::SnapshotCatalog(), whole);
        break;
      }
    }
    EXPECT_GT(n, 5);
    EXPECT_LT(n, kSweepLimit);
  }
}

// The disk taken out of the drive (its root gone) at each operation that lists a directory, from
// the start of menu choice 2 to its end, for a new disk and for the update of a catalogued disk
// whose entry has a comment. The user is told (the error box, or the write-protected box when
// the label could not be read), the catalogue stays sound, and no file is put under a directory
// it does not lie in. An update must never replace a volume by the part of the disk that could be
// read before it went: the walk ends as cut short on a lost drive (code 152 left pending), which
// UpdateVolume answers by keeping the volume.
TEST_F(FaultWalk, DiskRemovedAtEveryListingOfANewDiskOrAnUpdate) {
  struct Case {
    const char* name;
    bool update;  // the disk is catalogued first and its last entry given a comment
  };
  const std::string gone = DiskPath() + ".out";
  for (const Case& c : {Case{"new disk", false}, Case{"update", true}}) {
    SCOPED_TRACE(c.name);
    int n = 1;
    for (; n <= kSweepLimit; ++n) {
      SCOPED_TRACE("listing " + std::to_string(n));
      support::ResetCatalogForTest();
      if (c.update) {
        ASSERT_TRUE(RunCatalogVolume());
        ASSERT_TRUE(support::AttachTestComment(catalog::SlotCount, "kept through the update"));
      }
      const std::vector<support::SlotRow> before = support::SnapshotCatalog();
      dos::ArmFault({FaultKind::List, n, 0, false, [&] { fs::rename(DiskPath(), gone); }});
      const bool ran = RunCatalogVolume();
      const bool hit = dos::FaultWasHit();
      dos::DisarmFault();
      if (fs::exists(gone)) fs::rename(gone, DiskPath());
      MakeHost();
      EXPECT_TRUE(ran) << exhausted;
      EXPECT_TRUE(support::CatalogIsSound());
      EXPECT_TRUE(EntriesAreWhereTheyLie()) << support::FormatRows(support::SnapshotCatalog());
      if (!hit) break;
      if (c.update) {
        EXPECT_EQ(support::SnapshotCatalog(), before) << support::FormatRows(support::SnapshotCatalog());
      }
      const bool told = recorder.Showed("Drive Not Ready") ||
                        recorder.messages.find("or ESC to correct error") != std::string::npos;
      EXPECT_TRUE(told) << "errors: " << recorder.Shown() << "\nmessages:\n" << recorder.messages;
    }
    EXPECT_GT(n, 5);
    EXPECT_LT(n, kSweepLimit);
  }
}

// ---- Reports and printers ------------------------------------------------------------------------

class FaultReport : public FaultSave {
 protected:
  void SetUp() override {
    FaultSave::SetUp();
    shell::StartProgram();
    support::VolumeSpec volume{"BIG", 7, {}, {}};
    for (int i = 1; i <= 1500; ++i) volume.rootFiles.push_back({"F" + std::to_string(i) + ".TXT", i, kTime});
    ASSERT_TRUE(support::AddTestVolume(volume));  // about 120 KB of report: more than a pipe holds
  }
  // A host whose LPT1 writes into `target`, with the program's PATH for the commands.
  void UsePrinter(const std::string& target) {
    reports::ClosePrintDevice();
    dos::HostOptions options = host->host().Options();
    options.lptTargets[0] = target;
    options.searchPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    host.reset();
    host = std::make_unique<dos::ScopedHost>(options);
    settings::config.PrintDevice = 2;
    reports::OpenPrintDevice();
    dos::TakeIoResult();
  }
  void TearDown() override {
    reports::ClosePrintDevice();
    FaultSave::TearDown();
  }
};

// A report file on a disk that fills up (or fails to close) at each write in turn: the error is
// shown, what was written is the start of the whole report, and no file is left open.
TEST_F(FaultReport, DiskReportToAFullDiskAtEveryWrite) {
  recorder.Restart("1DWHOLE.TXT{Enter}0");
  reports::ReportsMenu();
  const std::string whole = ReadFile("WHOLE.TXT");
  ASSERT_GT(whole.size(), 100000u);
  const int descriptors = OpenDescriptors();
  // Two writes a line: a sweep over every one would take thousands of runs, so it strides by an
  // odd step that meets text and line ends alike.
  for (const auto& [kind, stride] : {std::pair{FaultKind::Write, 97}, std::pair{FaultKind::Close, 1}}) {
    bool ended = false;
    for (int n = 1, runs = 0; !ended && runs < kSweepLimit; n += stride, ++runs) {
      SCOPED_TRACE("operation " + std::to_string(n));
      recorder.Restart("1DPART.TXT{Enter} 0");
      dos::ArmFault({kind, n, ENOSPC, false, {}});
      reports::ReportsMenu();
      const bool hit = dos::FaultWasHit();
      SCOPED_TRACE(std::string("hit: ") + (hit ? dos::FaultKindName(dos::FaultHitKind()) : "none"));
      dos::DisarmFault();
      EXPECT_TRUE(recorder.ScriptDone()) << "back at the reports menu, and left with 0";
      EXPECT_EQ(OpenDescriptors(), descriptors);
      const std::string part = ReadFile("PART.TXT");
      ended = !hit;
      if (!hit) {
        EXPECT_EQ(part, whole);
        EXPECT_EQ(recorder.Shown(), "");
        continue;
      }
      EXPECT_EQ(recorder.errors, std::vector<std::string>{"Disk Full or Write Protected"});
      EXPECT_EQ(whole.compare(0, part.size(), part), 0) << "what stays is the start of the report";
    }
    EXPECT_TRUE(ended) << "the sweep never reached a run without a fault";
  }
}

// Printer commands that go away: at once, after a part of the job, or failing at its end. The
// user sees the device fault, the program lives on (no SIGPIPE), and the next report meets the
// same answer rather than a stream left broken.
TEST_F(FaultReport, PrinterCommandThatExitsOrHangsUp) {
  struct Case {
    const char* what;
    const char* target;
  };
  const std::vector<Case> cases{
      {"exits at once", "|true"},
      {"reads a little, then hangs up", "|head -c 2000 >/dev/null"},
      {"closes its input and lingers", "|sh -c 'exec 0<&-; sleep 0.2'"},
      {"reads everything and fails", "|cat >/dev/null; exit 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UsePrinter(c.target);
    for (int report = 1; report <= 2; ++report) {
      recorder.Restart("1P    0");
      reports::ReportsMenu();
      EXPECT_EQ(recorder.errors, std::vector<std::string>{"Fault Writing to Device"});
      EXPECT_TRUE(recorder.ScriptDone()) << recorder.Dump();
      EXPECT_EQ(dos::PendingIoResult(), 0);
    }
  }
}

// ---- Recovery copy -----------------------------------------------------------------------------

class FaultRecovery : public FaultSave {};

TEST_F(FaultRecovery, NamesStayWithinEightCharactersAndNeverTakeTheCataloguesOwn) {
  struct Case {
    const char* catalogName;
    std::vector<std::string> first;
  };
  const std::vector<Case> cases{
      {"CAT", {"CATR", "CATR1", "CATR2"}},
      {"cat", {"CATR", "CATR1", "CATR2"}},
      {"CATALOGS", {"CATALOGR", "CATALOR1", "CATALOR2"}},
      {"CATALOGR", {"CATALOR1", "CATALOR2", "CATALOR3"}},
      {"NOTES.BAK", {"NOTESR", "NOTESR1", "NOTESR2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.catalogName);
    const std::vector<std::string> names = catalog::RecoveryNames(c.catalogName);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3), c.first);
    for (const std::string& name : names) EXPECT_LE(name.size(), 8u);
  }
}

// The copy goes beside the catalogue files under a free name, leaves them and any earlier copy
// as they were, and loads through the normal Load with its name.
TEST_F(FaultRecovery, CopyLoadsByItsNameAndNeverReplacesAFile) {
  settings::config.AutoLoad = 'S';
  BuildCatalogue();
  ASSERT_TRUE(catalog::SaveCatalog());
  ASSERT_TRUE(support::AddTestVolume({"BETA", 360, {{"B.TXT", 60, kTime}}, {}}));
  EXPECT_TRUE(catalog::NeedsRecoveryCopy());
  WriteFile("CATALOG/CATR.IND", "someone else's");
  const std::map<std::string, std::string> before = DirectoryBytes(Catalog());
  const std::string memory = CatalogueBytes();

  const std::string notice = catalog::RecoverOnTermination(15);
  EXPECT_NE(notice.find("recovery copy CATR1 in C:\\CATALOG"), std::string::npos) << notice;
  EXPECT_NE(notice.find("load CATR1"), std::string::npos) << notice;
  std::map<std::string, std::string> after = DirectoryBytes(Catalog());
  EXPECT_EQ(Names(after), "CAT.DAT CAT.IND CAT.SRT CATR.IND CATR1.DAT CATR1.IND CATR1.SRT ");
  for (const auto& [name, bytes] : before) EXPECT_EQ(after.at(name), bytes) << name;
  EXPECT_EQ(CatalogueBytes(), memory);
  EXPECT_FALSE(catalog::CatalogSaved) << "the copy is not the catalogue's own save";

  support::ResetCatalogForTest();
  settings::config.CatalogName = "CATR1";
  ASSERT_TRUE(catalog::LoadCatalog(false));
  EXPECT_EQ(CatalogueBytes(), memory);

  // Nothing unsaved, or nothing at all: no copy and nothing to say.
  catalog::CatalogSaved = true;
  EXPECT_EQ(catalog::RecoverOnTermination(1), "");
  support::ResetCatalogForTest();
  EXPECT_EQ(catalog::RecoverOnTermination(1), "");
  EXPECT_EQ(Names(DirectoryBytes(Catalog())), Names(after));
}

// A catalogue directory that is not there yet is made; one that cannot take the copy at any
// operation leaves no part of a copy behind, and never removes a file it did not write; a
// catalogue caught in the middle of a change is not written at all.
TEST_F(FaultRecovery, FailedCopyLeavesNothingBehind) {
  BuildCatalogue();
  catalog::CatalogSaved = false;
  int n = 1;
  for (; n <= kSweepLimit; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n));
    fs::remove_all(Catalog());
    dos::ArmFault({FaultKind::Any, n, ENOSPC, false, {}});
    const catalog::RecoveryCopy copy = catalog::WriteRecoveryCopy();
    const bool hit = dos::FaultWasHit();
    SCOPED_TRACE(std::string("hit: ") + (hit ? dos::FaultKindName(dos::FaultHitKind()) : "none"));
    dos::DisarmFault();
    EXPECT_EQ(dos::PendingIoResult(), 0);
    if (!hit) {
      EXPECT_TRUE(copy.written);
      EXPECT_EQ(Names(DirectoryBytes(Catalog())), "CATR.DAT CATR.IND ");
      break;
    }
    EXPECT_FALSE(copy.written);
    EXPECT_EQ(copy.reason, "Disk Full or Write Protected");
    EXPECT_EQ(Names(DirectoryBytes(Catalog())), "") << "no half copy";
  }
  EXPECT_GT(n, 3);
  EXPECT_LT(n, kSweepLimit);

  // A file that appears under the chosen name just before the copy creates it stays as it was.
  fs::remove_all(Catalog());
  fs::create_directories(Catalog());
  const std::string theirs = Catalog() + "/CATR.IND";
  dos::ArmFault({FaultKind::Open, 2, 0, false, [&] { std::ofstream(theirs) << "theirs"; }});
  const catalog::RecoveryCopy raced = catalog::WriteRecoveryCopy();
  dos::DisarmFault();
  EXPECT_FALSE(raced.written);
  EXPECT_EQ(Names(DirectoryBytes(Catalog())), "CATR.IND ");
  EXPECT_EQ(ReadFile("CATALOG/CATR.IND"), "theirs");

  fs::remove_all(Catalog());
  catalog::VolumeTable[1].lastSlot = static_cast<std::int16_t>(catalog::SlotCount - 1);  // a run not closed yet
  const std::string notice = catalog::RecoverOnTermination(1);
  catalog::VolumeTable[1].lastSlot = static_cast<std::int16_t>(catalog::SlotCount);
  EXPECT_NE(notice.find("could not be kept"), std::string::npos) << notice;
  EXPECT_FALSE(fs::exists(Catalog())) << "nothing was made for a copy that could not be written";
}

}  // namespace
}  // namespace vexa
