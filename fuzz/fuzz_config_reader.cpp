// Fuzz target: arbitrary bytes as VEXA.CFG, parsed into settings; a setting out of its range,
// a wrong failure code or a save that does not read back aborts with its lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "support/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const auto problems = vexa::support::CheckConfigParse(std::string_view(reinterpret_cast<const char*>(bytes), size));
  if (problems.empty()) return 0;
  for (const std::string& line : problems) std::fprintf(stderr, "config: %s\n", line.c_str());
  std::abort();
}
