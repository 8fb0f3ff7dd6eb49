// Timings of cataloguing: the walk of a disk of 3,900 files in 50 directories on a temporary
// drive, and the update of the middle volume of a catalogue, read again from a smaller disk,
// also with a comment on every entry.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalog/store.h"
#include "full_catalogue.h"
#include "platform/dos.h"
#include "scan/catalog_volume.h"
#include "scan/directory_walk.h"

namespace {

using namespace vexa;

constexpr int kDirectories = 50;
constexpr int kFiles = 3900;
constexpr int kDiskSlots = 1 + kDirectories + kFiles;  // the volume entry, directories, files
// An update reads the disk again after the last slot in use, so its disk fits twice.
constexpr int kUpdateFiles = 1500;
constexpr int kUpdateDiskSlots = 1 + kDirectories + kUpdateFiles;

// A temporary disk mapped as drive B, made once for the whole run.
struct BenchDisk {
  std::string root;
  explicit BenchDisk(int files) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexa-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    if (!bench::WriteDiskTree(root, kDirectories, files)) std::abort();
  }
  ~BenchDisk() { std::filesystem::remove_all(root); }
  void Install() const {
    dos::HostOptions options;
    options.driveMap = "B=" + root;
    options.cwd = root;
    options.home = root;
    dos::InstallHost(dos::Host(options));
  }
};

const BenchDisk& Disk() {
  static const BenchDisk disk(kFiles);
  return disk;
}

const BenchDisk& UpdateDisk() {
  static const BenchDisk disk(kUpdateFiles);
  return disk;
}

// An empty catalogue with the scan drive at its root.
void FreshCatalogue() {
  catalog::ResetCatalogState();
  dos::ChangeDirectory("B:\\");
}

// Opens the next volume for the disk and reads it, as cataloguing a new disk does.
void CatalogueDisk(const char* label) {
  catalog::CurrentVolumeName = label;
  if (vexa::scan::PrepareVolume()) std::abort();
  catalog::ChainTail = 0;
  scan::DirectoryLimitReached = false;
  scan::ReadDirectoryTree();
  catalog::CloseVolume();
}

// A volume of `files` root entries added straight into the store.
void AddPlainVolume(const char* label, int files) {
  ++catalog::CurrentVolume;
  ++catalog::CurrentSlot;
  if (!catalog::AddVolumeEntry(label, 0)) std::abort();
  catalog::ChainTail = 0;
  for (int i = 0; i < files; ++i) {
    ++catalog::CurrentSlot;
    char name[13];
    std::snprintf(name, sizeof name, "F%d", i);
    if (!catalog::AddFileEntry(catalog::ChainTail, nullptr, catalog::FoundEntry(name))) std::abort();
  }
  catalog::CloseVolume();
}

// A fresh host for every walk, so each one lists the directories anew (as the program does
// when a disk is read for the first time), with the kernel's caches warm.
void BM_ReadDirectoryTree(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Disk().Install();
    FreshCatalogue();
    state.ResumeTiming();
    CatalogueDisk("BENCH      ");
    benchmark::DoNotOptimize(catalog::SlotCount);
  }
  if (catalog::SlotCount != kDiskSlots) state.SkipWithError("the walk did not read the whole disk");
  state.SetItemsProcessed(state.iterations() * (kDiskSlots - 1));
}
BENCHMARK(BM_ReadDirectoryTree)->Unit(benchmark::kMillisecond);

// The disk's volume sits between two others; each update reads it afresh after the last slot
// in use and moves it back into place.
void BM_UpdateMiddleVolume(benchmark::State& state) {
  UpdateDisk().Install();
  FreshCatalogue();
  AddPlainVolume("FIRST      ", 100);
  CatalogueDisk("BENCH      ");
  AddPlainVolume("LAST       ", 300);
  for (auto _ : state) {
    scan::UpdateVolume(2);
    benchmark::DoNotOptimize(catalog::SlotCount);
  }
  if (catalog::SlotCount != 101 + kUpdateDiskSlots + 301) state.SkipWithError("the update lost entries");
}
BENCHMARK(BM_UpdateMiddleVolume)->Unit(benchmark::kMillisecond);

// The update of the middle volume with a comment on every one of its entries, each carried to
// the same entry read afresh: by host name, or (extras forgotten) by 8.3 name and directory.
void BM_UpdateCommentedVolume(benchmark::State& state, bool byShortName) {
  UpdateDisk().Install();
  FreshCatalogue();
  AddPlainVolume("FIRST      ", 100);
  CatalogueDisk("BENCH      ");
  AddPlainVolume("LAST       ", 300);
  for (auto _ : state) {
    state.PauseTiming();
    bench::CommentVolume(2, byShortName);
    state.ResumeTiming();
    scan::UpdateVolume(2);
    benchmark::DoNotOptimize(catalog::SlotCount);
  }
  const catalog::VolumeRun run = catalog::VolumeTable[2];
  for (int s = run.firstSlot + 1; s <= run.lastSlot; ++s) {
    if (catalog::SlotTable[static_cast<std::size_t>(s)].comment == nullptr) {
      state.SkipWithError("a comment was not carried");
      break;
    }
  }
}
BENCHMARK_CAPTURE(BM_UpdateCommentedVolume, ByHostName, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UpdateCommentedVolume, By83Name, true)->Unit(benchmark::kMillisecond);

}  // namespace
