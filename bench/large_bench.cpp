// Timings in the large profile: the update of a volume of 30,000 entries with a comment on
// every one, beside its walk alone (the sorts of 32,000 entries are in sort_bench.cpp).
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

// 300 directories and 29,699 files: with the volume entry, 30,000 slots.
constexpr int kDirectories = 300;
constexpr int kFiles = 29699;
constexpr int kVolumeSlots = 1 + kDirectories + kFiles;

// A temporary disk of 30,000 entries mapped as drive B, made once for the run.
struct LargeDisk {
  std::string root;
  LargeDisk() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexa-bench-large-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    if (!bench::WriteDiskTree(root, kDirectories, kFiles)) std::abort();
  }
  ~LargeDisk() { std::filesystem::remove_all(root); }
};

const LargeDisk& Disk() {
  static const LargeDisk disk;
  return disk;
}

// The disk catalogued as a new volume, as menu choice 2 reads a new disk.
void CatalogueTheDisk() {
  dos::ChangeDirectory("B:\\");
  catalog::CurrentVolumeName = "BENCH      ";
  if (scan::PrepareVolume()) std::abort();
  catalog::ChainTail = 0;
  scan::DirectoryLimitReached = false;
  scan::ReadDirectoryTree();
  catalog::CloseVolume();
}

// The host over the disk, installed once per benchmark: the walks after the first find the
// kernel's caches warm, in the update and in the walk alone alike.
void InstallDisk() {
  dos::HostOptions options;
  options.driveMap = "B=" + Disk().root;
  options.cwd = Disk().root;
  options.home = Disk().root;
  dos::InstallHost(dos::Host(options));
}

// The update of the 30,000-entry volume, every entry commented, its walk included.
void BM_UpdateLargeVolume(benchmark::State& state, bool byShortName) {
  const bench::LargeProfile large;
  InstallDisk();
  catalog::ResetCatalogState();
  CatalogueTheDisk();
  for (auto _ : state) {
    state.PauseTiming();
    bench::CommentVolume(1, byShortName);
    state.ResumeTiming();
    scan::UpdateVolume(1);
    benchmark::DoNotOptimize(catalog::SlotCount);
  }
  if (catalog::SlotCount != kVolumeSlots) state.SkipWithError("the update lost entries");
  for (int s = 2; s <= catalog::SlotCount; ++s) {
    if (catalog::SlotTable[static_cast<std::size_t>(s)].comment == nullptr) {
      state.SkipWithError("a comment was not carried");
      break;
    }
  }
}
BENCHMARK_CAPTURE(BM_UpdateLargeVolume, ByHostName, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UpdateLargeVolume, By83Name, true)->Unit(benchmark::kMillisecond);

// The walk of the same disk alone, as a new volume: the part of the update that reads the disk.
void BM_WalkLargeVolume(benchmark::State& state) {
  const bench::LargeProfile large;
  InstallDisk();
  for (auto _ : state) {
    state.PauseTiming();
    catalog::ResetCatalogState();
    state.ResumeTiming();
    CatalogueTheDisk();
    benchmark::DoNotOptimize(catalog::SlotCount);
  }
  if (catalog::SlotCount != kVolumeSlots) state.SkipWithError("the walk did not read the whole disk");
}
BENCHMARK(BM_WalkLargeVolume)->Unit(benchmark::kMillisecond);

}  // namespace
