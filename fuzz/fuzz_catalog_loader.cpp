// Fuzz target: arbitrary bytes as the index, data and sort-state files of a catalogue, loaded in
// memory over a previous catalogue; any broken promise of the loader aborts with its lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const auto problems = vexa::support::CheckCatalogLoad(vexa::catalog::ByteView(bytes, size));
  if (problems.empty()) return 0;
  for (const std::string& line : problems) std::fprintf(stderr, "loader: %s\n", line.c_str());
  std::abort();
}
