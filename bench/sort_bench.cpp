// Timings of the sort command on a full catalogue (4000 entries on 250 volumes) by each of the
// four keys, each run starting from slot order.
#include <benchmark/benchmark.h>

#include "browse/sort.h"
#include "catalog/store.h"
#include "console/frames.h"
#include "full_catalogue.h"
#include "platform/console.h"

namespace {

using namespace vexa;
using catalog::SortOrder;

// SortCatalog with the key of the order typed into its dialog; the tone that ends it costs
// nothing here (the unattended terminal does not pause).
void BM_SortCatalog(benchmark::State& state, char key, SortOrder order) {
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
  state.counters["exchanges"] = static_cast<double>(exchanges);
  state.SetItemsProcessed(state.iterations() * catalog::SlotCount);
}

BENCHMARK_CAPTURE(BM_SortCatalog, Filename, '1', SortOrder::kName)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SortCatalog, FileSize, '2', SortOrder::kSize)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SortCatalog, Date, '3', SortOrder::kDate)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SortCatalog, VolFilename, '4', SortOrder::kVolumeName)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
