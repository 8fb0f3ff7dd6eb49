// Timings of the sort command on a full catalogue (4000 entries, and 32,000 in the large profile)
// by each of the four keys, each run starting from slot order.
#include <benchmark/benchmark.h>

#include "browse/sort.h"
#include "catalog/limits.h"
#include "catalog/store.h"
#include "console/frames.h"
#include "full_catalogue.h"
#include "platform/console.h"

namespace {

using namespace vexa;
using catalog::SortOrder;

// SortCatalog with the key of the order typed into its dialog on the full catalogue of the
// profile in force; the tone that ends it costs nothing here (the unattended terminal does not
// pause).
void SortRuns(benchmark::State& state, char key, SortOrder order) {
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
  if (catalog::SlotCount != catalog::ActiveLimits().slots) state.SkipWithError("the catalogue is not full");
  state.counters["exchanges"] = static_cast<double>(exchanges);
  state.SetItemsProcessed(state.iterations() * catalog::SlotCount);
}

// 4000 entries on 250 volumes.
void BM_SortCatalog(benchmark::State& state, char key, SortOrder order) { SortRuns(state, key, order); }
BENCHMARK_CAPTURE(BM_SortCatalog, Filename, '1', SortOrder::kName)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SortCatalog, FileSize, '2', SortOrder::kSize)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SortCatalog, Date, '3', SortOrder::kDate)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SortCatalog, VolFilename, '4', SortOrder::kVolumeName)->Unit(benchmark::kMicrosecond);

// 32,000 entries, in the large profile.
void BM_SortLarge(benchmark::State& state, char key, SortOrder order) {
  const bench::LargeProfile large;
  SortRuns(state, key, order);
}
BENCHMARK_CAPTURE(BM_SortLarge, Filename, '1', SortOrder::kName)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortLarge, FileSize, '2', SortOrder::kSize)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortLarge, Date, '3', SortOrder::kDate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SortLarge, VolFilename, '4', SortOrder::kVolumeName)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
