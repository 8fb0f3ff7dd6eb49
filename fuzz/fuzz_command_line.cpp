// Fuzz target: arbitrary bytes as a subcommand's command line, read the way `vexa COMMAND ...`
// reads it before it runs; any broken promise of the reading aborts with its lines.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/fuzz_command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const auto problems = vexa::support::CheckCommandLineParse(vexa::catalog::ByteView(bytes, size));
  if (problems.empty()) return 0;
  for (const std::string& line : problems) std::fprintf(stderr, "command line: %s\n", line.c_str());
  std::abort();
}
