// Timings of sorting a full catalogue (4000 entries on 250 volumes) by each of the four keys,
// each run starting from slot order.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "browse/sort.h"
#include "catalog/store.h"

namespace {

using namespace vexa;
using catalog::SortOrder;

constexpr int kVolumes = 250;
constexpr int kRootFiles = 5;
constexpr int kDirsPerVolume = 2;
constexpr int kFilesPerDir = 4;  // 1 + 5 + 2 * (1 + 4) = 16 slots a volume, 4000 in all

// A fixed pseudo-random sequence, so every run sorts the same catalogue.
struct Sequence {
  std::uint32_t state = 12345;
  std::uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
};

// An 8.3 name; every eighth is one of a few names common to many disks.
std::string MakeName(Sequence& seq) {
  static const char* const kCommon[] = {"README.TXT", "SETUP.EXE", "INSTALL.BAT", "AUTOEXEC.BAT"};
  static const char* const kExtensions[] = {"TXT", "EXE", "COM", "DOC", "BAS", "PAS", "C", "DAT"};
  if (seq.Next() % 8 == 0) return kCommon[seq.Next() % 4];
  std::string name;
  const int length = 1 + static_cast<int>(seq.Next() % 8);
  for (int i = 0; i < length; ++i) name.push_back(static_cast<char>('A' + seq.Next() % 26));
  return name + "." + kExtensions[seq.Next() % 8];
}

catalog::FoundEntry MakeFile(Sequence& seq) {
  const std::uint32_t years = seq.Next() % 30;
  const std::uint32_t month = 1 + seq.Next() % 12;
  const std::uint32_t day = 1 + seq.Next() % 28;
  const std::uint32_t date = (years << 9) | (month << 5) | day;
  const auto time = static_cast<std::int32_t>((date << 16) | (seq.Next() & 0xBF7Fu));
  return catalog::FoundEntry{MakeName(seq), time, static_cast<std::int32_t>(seq.Next() % 2000000)};
}

// Adds one file entry in the next slot, chained from ChainTail.
void AddFile(Sequence& seq, catalog::DirRec* dir) {
  ++catalog::CurrentSlot;
  if (!catalog::AddFileEntry(catalog::ChainTail, dir, MakeFile(seq))) std::abort();
}

// One volume as the walk builds it: its entry, root files, then each directory and its files.
void AddVolume(Sequence& seq, int number) {
  char label[12];
  std::snprintf(label, sizeof label, "DISK%03d", (number * 97) % kVolumes);  // labels out of slot order
  ++catalog::CurrentVolume;
  ++catalog::CurrentSlot;
  if (!catalog::AddVolumeEntry(label, static_cast<std::int32_t>(seq.Next() % 1440))) std::abort();
  catalog::ChainTail = 0;
  for (int f = 0; f < kRootFiles; ++f) AddFile(seq, nullptr);
  for (int d = 0; d < kDirsPerVolume; ++d) {
    ++catalog::CurrentSlot;
    catalog::DirRec* dir = nullptr;
    const std::string path = "DIR" + std::to_string(d) + "\\" + MakeName(seq).substr(0, 8);
    if (catalog::AddDirectoryEntry(path, dir, catalog::FoundEntry{}) != catalog::DirectoryEntryResult::kMade) {
      std::abort();
    }
    for (int f = 0; f < kFilesPerDir; ++f) AddFile(seq, dir);
  }
  catalog::CloseVolume();
}

void BuildFullCatalogue() {
  catalog::ResetCatalogState();
  Sequence seq;
  for (int v = 1; v <= kVolumes; ++v) AddVolume(seq, v);
  if (catalog::SlotCount != catalog::kMaxSlots) std::abort();
}

void BM_SortFullCatalogue(benchmark::State& state, SortOrder order) {
  static const bool built = (BuildFullCatalogue(), true);
  (void)built;
  long long exchanges = 0;
  for (auto _ : state) {
    state.PauseTiming();
    catalog::RestoreSlotOrder();
    state.ResumeTiming();
    exchanges = browse::SortBy(order);
    benchmark::DoNotOptimize(catalog::SortIndex.data());
  }
  state.counters["exchanges"] = static_cast<double>(exchanges);
  state.SetItemsProcessed(state.iterations() * catalog::SlotCount);
}

BENCHMARK_CAPTURE(BM_SortFullCatalogue, Filename, SortOrder::kName)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SortFullCatalogue, FileSize, SortOrder::kSize)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SortFullCatalogue, Date, SortOrder::kDate)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SortFullCatalogue, VolFilename, SortOrder::kVolumeName)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
