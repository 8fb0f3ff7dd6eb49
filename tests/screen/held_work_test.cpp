// Requests to end that come while a save, a walk or a print runs: each is held until the work
// is over or has stopped at its next safe point, then the program ends. The program's end is
// an exit, so each command runs in a child; the hook writes what the child's catalogue was then.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/formats.h"
#include "catalog/invariants.h"
#include "catalog/load.h"
#include "catalog/store.h"
#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "platform/termination.h"
#include "reports/print_device.h"
#include "reports/reports_menu.h"
#include "scan/catalog_volume.h"
#include "shell/commands.h"
#include "shell/configuration.h"
#include "shell/exit.h"
#include "shell/main_menu.h"
#include "settings/settings.h"
#include "support/catalog_fixture.h"
#include "support/scan_fixture.h"
#include "support/shell_fixture.h"

namespace vexa {
namespace {

using dos::FaultKind;

// The catalogue as the program's end finds it, written by the hook.
struct EndState {
  int signal = 0;
  bool saved = false;
  int volumes = 0;
  int slots = 0;
  bool sound = false;
  int faultOperations = 0;  // of the armed plan's kind, since it was armed
  std::string slotRows;
};

std::string statePath;

std::string RecordEndState(int signal) {
  std::ofstream out(statePath);
  out << signal << ' ' << catalog::CatalogSaved << ' ' << catalog::VolumeCount << ' ' << catalog::SlotCount << ' '
      << catalog::CheckCatalogAtRest().empty() << ' ' << dos::FaultOperationsSeen() << '\n'
      << support::FormatRows(support::SnapshotCatalog());
  return "";
}

EndState ReadEndState() {
  std::ifstream in(statePath);
  EndState state;
  in >> state.signal >> state.saved >> state.volumes >> state.slots >> state.sound >> state.faultOperations;
  in.ignore();
  std::ostringstream rows;
  rows << in.rdbuf();
  state.slotRows = rows.str();
  return state;
}

// The signals caught and the hook installed, as the program does; all undone afterwards.
void CatchSignalsLikeTheProgram(const std::string& path) {
  platform::ResetTerminationState();
  platform::CatchEndingSignals();
  platform::InstallTerminationHook(RecordEndState);
  statePath = path;
}

void StopCatchingSignals() {
  dos::DisarmFault();
  platform::ReleaseEndingSignals();
  platform::ResetTerminationState();
}

// Raises the signal twice just before the nth host operation of `kind`.
void RaiseAt(FaultKind kind, int nth, int signal) {
  dos::ArmFault({kind, nth, 0, false, [signal] {
                   raise(signal);
                   raise(signal);
                 }});
}

// ---- The walk -----------------------------------------------------------------------------

class HeldWalk : public support::ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    CatchSignalsLikeTheProgram(tree.Path("end-state"));
    std::vector<std::string> entries;
    for (int d = 1; d <= kDirectories; ++d) {
      const std::string dir = "D" + std::to_string(10 + d);
      entries.push_back(dir + "/");
      entries.push_back(dir + "/F.TXT");
    }
    MakeDisk(std::vector<std::string_view>(entries.begin(), entries.end()));
    LabelDisk("NEW");
  }
  void TearDown() override {
    StopCatchingSignals();
    ScanTest::TearDown();
  }
  // The directory listings of a whole walk of the disk (the label's first), counted on a
  // catalogue that is thrown away again.
  int ListingsOfAWholeWalk() {
    dos::ArmFault({FaultKind::List, 1000000, 0, false, {}});
    scan::CatalogVolume();
    const int listings = dos::FaultOperationsSeen();
    dos::DisarmFault();
    support::ResetCatalogForTest();
    return listings;
  }
  static constexpr int kDirectories = 12;
};

// A new volume's walk told to end stops at its next entry; the volume goes again, so the
// catalogue (one saved volume) is as before the command and needs no recovery copy.
TEST_F(HeldWalk, ANewVolumeWalkToldToEndStopsAndAddsNothing) {
  const int whole = ListingsOfAWholeWalk();
  ASSERT_GT(whole, kDirectories);
  ASSERT_TRUE(support::AddTestVolume({"OLD", 100, {{"A.TXT", 1, 0}}, {}}));
  catalog::CatalogSaved = true;
  const std::string before = support::FormatRows(support::SnapshotCatalog());
  RaiseAt(FaultKind::List, 3, SIGTERM);
  EXPECT_EXIT(scan::CatalogVolume(), ::testing::ExitedWithCode(128 + SIGTERM), "");
  const EndState end = ReadEndState();
  EXPECT_EQ(end.signal, SIGTERM);
  EXPECT_TRUE(end.saved) << "nothing was changed";
  EXPECT_EQ(end.volumes, 1);
  EXPECT_EQ(end.slotRows, before);
  EXPECT_TRUE(end.sound);
  EXPECT_LE(end.faultOperations, 4) << "the walk read on after the request: a whole walk lists " << whole;
}

// An update told to end during its walk leaves the volume, its comment and the saved flag as
// they were.
TEST_F(HeldWalk, AnUpdateToldToEndKeepsTheVolume) {
  scan::CatalogVolume();
  ASSERT_EQ(catalog::VolumeCount, 1);
  ASSERT_TRUE(support::AttachTestComment(3, "kept"));
  catalog::CatalogSaved = true;
  const std::string before = support::FormatRows(support::SnapshotCatalog());
  MakeDisk({"D11/G.TXT", "D12/G.TXT", "NEWDIR/"});
  term.Type("Y");
  RaiseAt(FaultKind::List, 3, SIGINT);
  EXPECT_EXIT(scan::CatalogVolume(), ::testing::ExitedWithCode(128 + SIGINT), "");
  const EndState end = ReadEndState();
  EXPECT_TRUE(end.saved);
  EXPECT_EQ(end.slotRows, before);
  EXPECT_TRUE(end.sound);
}

// A request with nothing held leaves listings whole (the next key wait acts on it).
TEST_F(HeldWalk, ListingsOutsideHeldWorkAreWhole) {
  raise(SIGUSR1);
  dos::SearchRec search;
  int found = 0;
  for (int code = dos::FindFirst("B:\\*.*", dos::kAnyFile, search); code == 0; code = dos::FindNext(search)) ++found;
  EXPECT_EQ(found, kDirectories + 1) << "the directories and the label";
}

// ---- The save and the print ---------------------------------------------------------------

class HeldShellWork : public support::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    support::ResetCatalogForTest();
    shell::StartProgram();
    CatchSignalsLikeTheProgram(root + "/end-state");
  }
  void TearDown() override {
    StopCatchingSignals();
    reports::ClosePrintDevice();
    support::ResetCatalogForTest();
    ShellTest::TearDown();
  }
  // One unsaved volume of `files` root files.
  static void BuildVolume(int files) {
    support::VolumeSpec volume{"BIG", 7, {}, {}};
    for (int i = 1; i <= files; ++i) volume.rootFiles.push_back({"F" + std::to_string(i) + ".TXT", i, 0});
    ASSERT_TRUE(support::AddTestVolume(volume));
  }
  // LPT1 pipes into the shell command.
  void UsePrinterCommand(const std::string& command) {
    dos::HostOptions options = host->host().Options();
    options.lptTargets[0] = "|" + command;
    options.searchPath = "/usr/bin:/bin";
    host.reset();
    host = std::make_unique<dos::ScopedHost>(options);
    settings::config.PrintDevice = 2;
    reports::OpenPrintDevice();
  }
  static std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }
};

// A request during the save of the menu or of the exit question: the save completes, then the
// program ends (it does not go back to the menu, nor leave with status 0).
TEST_F(HeldShellWork, ASaveRunsToItsEndThenTheProgramEnds) {
  const std::vector<std::pair<const char*, std::function<void()>>> saves{
      {"menu choice 4", [] { shell::RunMenuCommand('4'); }},
      {"the exit question's save", [] { shell::SaveBeforeExit(); }},
  };
  BuildVolume(20);
  const catalog::Bytes data = catalog::EncodeDataFile(catalog::TakeCatalogImage());
  const catalog::Bytes index = catalog::EncodeIndexFile(catalog::TakeCatalogImage());
  for (const auto& [name, save] : saves) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(root + "/CATALOG");
    RaiseAt(FaultKind::Sync, 1, SIGHUP);
    EXPECT_EXIT(save(), ::testing::ExitedWithCode(128 + SIGHUP), "");
    dos::DisarmFault();
    const EndState end = ReadEndState();
    EXPECT_TRUE(end.saved) << "the save was cut short";
    const std::string written = ReadFile("CATALOG/CAT.DAT");
    EXPECT_EQ(written, std::string(data.begin(), data.end()));
    EXPECT_EQ(ReadFile("CATALOG/CAT.IND"), std::string(index.begin(), index.end()));
  }
}

// A printer command that, after 100 lines, sends SIGTERM to the program and reads on: the
// listing of some 3000 lines is abandoned at its next line, and the job given up as after ESC:
// the command reads what was sent to its end (those 100, what the pipe held then, hardly more)
// before anything stops it. The program then ends with the work unsaved as it was.
TEST_F(HeldShellWork, APrintIsAbandonedAtItsNextLine) {
  BuildVolume(3000);
  UsePrinterCommand("head -n 100 >" + root + "/first.txt; kill -TERM $PPID; cat >" + root + "/rest.txt; echo >" + root +
                    "/read-to-the-end");
  term.Type("1P{Enter}");
  EXPECT_EXIT(reports::ReportsMenu(), ::testing::ExitedWithCode(128 + SIGTERM), "");
  const EndState end = ReadEndState();
  EXPECT_FALSE(end.saved);
  EXPECT_EQ(end.volumes, 1);
  EXPECT_EQ(Lines(ReadFile("first.txt")), 100u);
  // A pipe holds 64 KiB, some 800 lines of 82 bytes.
  const std::size_t printed = 100 + Lines(ReadFile("rest.txt"));
  EXPECT_LT(printed, 1500u) << "the listing went on after the request";
  EXPECT_TRUE(std::filesystem::exists(root + "/read-to-the-end")) << "the command was stopped before its input ended";
}

}  // namespace
}  // namespace vexa
