// Timings in the large profile: the sort by each key of a full catalogue of 32,000 entries, and
// the update of a volume of 30,000 entries with a comment on every one, beside its walk alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "browse/sort.h"
#include "catalog/limits.h"
#include "catalog/record_heap.h"
#include "catalog/store.h"
#include "console/frames.h"
#include "full_catalogue.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "scan/catalog_volume.h"
#include "scan/directory_walk.h"

namespace {

using namespace vexa;
using catalog::SortOrder;

// The large profile for one benchmark; the classic one again after it, as the others expect.
struct LargeProfile {
  LargeProfile() { catalog::UseLimits(catalog::LimitsProfile::kLarge); }
  ~LargeProfile() { catalog::UseLimits(catalog::LimitsProfile::kClassic); }
  LargeProfile(const LargeProfile&) = delete;
  LargeProfile& operator=(const LargeProfile&) = delete;
};

// The sort command's dialog on the full large catalogue, each run from slot order.
void BM_SortLarge(benchmark::State& state, char key, SortOrder order) {
  const LargeProfile large;
  bench::BuildFullCatalogue(false);
  const long long exchanges = browse::SortBy(order);
  bench::UnattendedTerminal terminal(std::string(1, key));
  crt::AttachTerminal(&terminal);
  for (auto _ : state) {
    state.PauseTiming();
    catalog::RestoreSlotOrder();
    console::MessageBoxOpen = false;
    state.ResumeTiming();
    browse::SortCatalog();
    benchmark::DoNotOptimize(catalog::SortIndex.data());
  }
  crt::AttachTerminal(nullptr);
  if (catalog::SortKind != order) state.SkipWithError("the dialog did not sort");
  if (catalog::SlotCount != catalog::kLargeSlots) state.SkipWithError("the catalogue is not full");
  state.counters["exchanges"] = static_cast<double>(exchanges);
  state.SetItemsProcessed(state.iterations() * catalog::SlotCount);
}
BENCHMARK_CAPTURE(BM_SortLarge, Filename, '1', SortOrder::kName)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortLarge, FileSize, '2', SortOrder::kSize)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortLarge, Date, '3', SortOrder::kDate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortLarge, VolFilename, '4', SortOrder::kVolumeName)->Unit(benchmark::kMillisecond);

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

// A comment on every entry of volume 1 that has none; with `forgetHosts`, the entries lose their
// extras too, so that the comments follow 8.3 names and directories.
void CommentVolumeOne(bool forgetHosts) {
  const catalog::VolumeRun run = catalog::VolumeTable[1];
  for (int s = run.firstSlot + 1; s <= run.lastSlot; ++s) {
    catalog::CatalogSlot& slot = catalog::SlotTable[static_cast<std::size_t>(s)];
    if (forgetHosts) slot.extra = nullptr;
    if (slot.comment != nullptr) continue;
    const auto comment = catalog::NewRecord<catalog::CommentRec>();
    if (comment == nullptr) std::abort();
    comment->text = "comment";
    comment->slot = s;
    slot.comment = comment;
  }
}

// The update of the 30,000-entry volume, every entry commented, its walk included.
void BM_UpdateLargeVolume(benchmark::State& state, bool byShortName) {
  const LargeProfile large;
  InstallDisk();
  catalog::ResetCatalogState();
  CatalogueTheDisk();
  for (auto _ : state) {
    state.PauseTiming();
    CommentVolumeOne(byShortName);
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
  const LargeProfile large;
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
