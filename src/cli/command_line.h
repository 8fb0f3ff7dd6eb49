// The subcommands of the command line (find, volumes, export, catalog): which words name one,
// running one with its options, and the lines that list them in `vexa --help`.
#pragma once

#include <string>
#include <string_view>

#include "cli/session.h"

namespace vexa::cli {

// True when the word names a subcommand.
bool IsSubcommand(std::string_view word);

// Runs `vexa COMMAND ARGUMENT...`: argv[1] is the subcommand, the rest its options and
// operands. `vexa COMMAND --help` prints the command's help to `out`. A command line the
// command does not accept prints the reason and its usage line to `err` and gives 2; otherwise
// the command's own exit status. Never touches the terminal: the subcommands need none.
int RunSubcommand(int argc, char** argv, const Environment& environment);

// One line per subcommand, "  find      ..." , for the program's --help.
std::string CommandSummary();

}  // namespace vexa::cli
