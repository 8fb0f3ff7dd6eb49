// Timings of cataloguing: the walk of a disk of 50 directories and 1500 files on a temporary
// drive, and the update of the middle volume of a catalogue, read again from that disk.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "catalog/store.h"
#include "platform/dos.h"
#include "scan/catalog_volume.h"
#include "scan/directory_walk.h"

namespace {

using namespace vexa;

constexpr int kDirectories = 50;
constexpr int kFilesPerDirectory = 30;  // 1 + 50 * 31 = 1551 slots for the disk's volume
constexpr int kDiskSlots = 1 + kDirectories * (kFilesPerDirectory + 1);

// A temporary disk mapped as drive B, made once for the whole run.
struct BenchDisk {
  std::string root;
  BenchDisk() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexa-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    for (int d = 0; d < kDirectories; ++d) {
      const std::string dir = root + "/DIR" + std::to_string(d);
      mkdir(dir.c_str(), 0755);
      for (int f = 0; f < kFilesPerDirectory; ++f) std::ofstream(dir + "/FILE" + std::to_string(f) + ".DAT") << "x";
    }
    dos::HostOptions options;
    options.driveMap = "B=" + root;
    options.cwd = root;
    options.home = root;
    dos::InstallHost(dos::Host(options));
  }
  ~BenchDisk() { std::filesystem::remove_all(root); }
};

BenchDisk& Disk() {
  static BenchDisk disk;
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
    if (!catalog::AddFileEntry(catalog::ChainTail, nullptr, {"F" + std::to_string(i), 0, 0})) std::abort();
  }
  catalog::CloseVolume();
}

void BM_ReadDirectoryTree(benchmark::State& state) {
  Disk();
  for (auto _ : state) {
    state.PauseTiming();
    FreshCatalogue();
    state.ResumeTiming();
    CatalogueDisk("BENCH      ");
    benchmark::DoNotOptimize(catalog::SlotCount);
  }
  state.SetItemsProcessed(state.iterations() * (kDirectories * (kFilesPerDirectory + 1)));
}
BENCHMARK(BM_ReadDirectoryTree)->Unit(benchmark::kMillisecond);

// The disk's volume sits between two others; each update reads it afresh after the last slot
// in use (the catalogue then holds nearly 3500 slots) and moves it back into place.
void BM_UpdateMiddleVolume(benchmark::State& state) {
  Disk();
  FreshCatalogue();
  AddPlainVolume("FIRST      ", 100);
  CatalogueDisk("BENCH      ");
  AddPlainVolume("LAST       ", 300);
  for (auto _ : state) {
    scan::UpdateVolume(2);
    benchmark::DoNotOptimize(catalog::SlotCount);
  }
  if (catalog::SlotCount != 101 + kDiskSlots + 301) std::abort();
}
BENCHMARK(BM_UpdateMiddleVolume)->Unit(benchmark::kMillisecond);

}  // namespace
