// Timings of the Load and Save commands on a full catalogue with a comment on every entry, in
// a temporary catalogue directory; the save both with its syncs and with them skipped; each
// also with an extra on every entry, so with a full companion file beside the catalogue.
#include <benchmark/benchmark.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalog/load.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "full_catalogue.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "settings/settings.h"

namespace {

bool skipSyncs = false;

}  // namespace

// This program's own fsync, which the statically linked save code calls in place of the C
// library's: the real system call, or nothing while skipSyncs is set, so one binary can time
// the save with and without waiting for the disk.
extern "C" int fsync(int fd) {
  if (skipSyncs) return 0;
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace {

using namespace vexa;

// A temporary drive C holding the catalogue directory C:\CATALOG, made once for the run.
struct CatalogueDrive {
  std::string root;
  CatalogueDrive() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexa-bench-files-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
  }
  ~CatalogueDrive() { std::filesystem::remove_all(root); }

  // The host over the drive and the catalogue's settings, as the program has them.
  void Install() const { bench::InstallBenchHost(root); }
};

const CatalogueDrive& Drive() {
  static const CatalogueDrive drive;
  return drive;
}

// The full catalogue in memory and saved once, so that a save replaces files and a load finds
// them; with a companion, every entry has an extra and the save writes FULL.LFN too.
void SaveFullCatalogue(bench::UnattendedTerminal& terminal, bool companion) {
  Drive().Install();
  crt::AttachTerminal(&terminal);
  bench::BuildFullCatalogue(true);
  if (companion) bench::GiveEveryEntryAnExtra();
  catalog::CatalogSaved = false;
  if (!catalog::SaveCatalog()) std::abort();
  if (std::filesystem::exists(Drive().root + "/CATALOG/FULL.LFN") != companion) std::abort();
}

void BM_LoadCatalog(benchmark::State& state, bool companion) {
  bench::UnattendedTerminal terminal("N");
  SaveFullCatalogue(terminal, companion);
  for (auto _ : state) {
    state.PauseTiming();
    catalog::DataInMemory = false;  // no question about discarding the catalogue in memory
    catalog::CatalogSaved = true;
    state.ResumeTiming();
    // The copy out of the data file's mapping is the load's too (the menu makes it after its
    // first screen).
    if (!catalog::LoadCatalog(false) || !catalog::SettleLoadedCatalog()) state.SkipWithError("the load failed");
  }
  crt::AttachTerminal(nullptr);
  if (catalog::SlotCount != catalog::kClassicSlots) state.SkipWithError("the load did not give the full catalogue");
  if (catalog::CatalogHasHostNames() != companion) state.SkipWithError("the companion was not loaded as saved");
  state.SetBytesProcessed(state.iterations() * static_cast<long long>(std::filesystem::file_size(
                                                   Drive().root + "/CATALOG/FULL.DAT")));
}
BENCHMARK_CAPTURE(BM_LoadCatalog, Classic, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadCatalog, WithCompanion, true)->Unit(benchmark::kMicrosecond);

// Every save after the first answers N to the backup question.
void BM_SaveCatalog(benchmark::State& state, bool synced, bool companion) {
  bench::UnattendedTerminal terminal("N");
  SaveFullCatalogue(terminal, companion);
  skipSyncs = !synced;
  for (auto _ : state) {
    catalog::CatalogSaved = false;
    if (!catalog::SaveCatalog()) state.SkipWithError("the save failed");
  }
  skipSyncs = false;
  crt::AttachTerminal(nullptr);
}
BENCHMARK_CAPTURE(BM_SaveCatalog, Synced, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SaveCatalog, Unsynced, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SaveCatalog, SyncedWithCompanion, true, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SaveCatalog, UnsyncedWithCompanion, false, true)->Unit(benchmark::kMicrosecond);

}  // namespace
