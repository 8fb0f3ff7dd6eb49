// Fuzz target: arbitrary bytes as the companion file of a fixed catalogue, loaded in memory with
// it; any broken promise of the companion reader aborts with its lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const auto problems = vexa::support::CheckCompanionLoad(vexa::catalog::ByteView(bytes, size));
  if (problems.empty()) return 0;
  for (const std::string& line : problems) std::fprintf(stderr, "companion: %s\n", line.c_str());
  std::abort();
}
