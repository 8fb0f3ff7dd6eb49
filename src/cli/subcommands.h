// What the subcommands share: the table entry that describes each one, the options they all
// take, their exit statuses, and the steps every one of them starts with.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/session.h"

namespace vexa::cli {

// Exit statuses: the queries answer like grep, the catalog command 0 or 1.
constexpr int kStatusDone = 0;     // found something, or did what was asked
constexpr int kStatusNothing = 1;  // found nothing, or did not do what was asked
constexpr int kStatusTrouble = 2;  // an error, or a command line that is not accepted

// One subcommand: its name, its line in `vexa --help`, and for `vexa COMMAND --help` its usage
// line, what it does, the lines of its own options (every command also takes those of
// kCommonOptions) and what follows them; its options and what runs it.
struct Subcommand {
  std::string_view name;
  std::string_view summary;
  std::string_view usage;
  std::string_view description;
  std::string_view optionsHelp;
  std::string_view trailer;
  std::span<const OptionSpec> options;
  int (*run)(const ParsedOptions& options, const Environment& environment);
};

extern const Subcommand kFindCommand;
extern const Subcommand kVolumesCommand;
extern const Subcommand kExportCommand;
extern const Subcommand kCatalogCommand;

// The options of every subcommand, and their lines of help.
constexpr OptionSpec kCommonOptions[] = {{"catalog", true}, {"help", false}, {"large", false}};
constexpr std::string_view kCommonHelp =
    "  --catalog PATH   the catalogue: its .DAT file, or DIRECTORY/NAME (default: the\n"
    "                   one VEXA.CFG names, read as the full-screen program reads it)\n"
    "  --help           print this help and exit\n"
    "  --large          the large profile (32000 entries, no 50-folder limit), as\n"
    "                   VEXA_LIMITS=large chooses it\n";

// Every subcommand, in the order of `vexa --help`.
std::span<const Subcommand* const> AllSubcommands();

// The options a subcommand reads: its own, then the common ones.
std::vector<OptionSpec> OptionsOf(const Subcommand& command);

// What RunSubcommand reads before it runs anything: the subcommand argv[1] names (nullptr when
// it names none) and, for one, its options and operands from argv[2..] in `options`.
const Subcommand* ParseSubcommand(int argc, char* const* argv, ParsedOptions& options);

// Writes "vexa COMMAND: text" and a line end to the environment's error stream.
void Complain(const Environment& environment, std::string_view command, std::string_view text);

// Writes the text to the stream whole; false (with a complaint) when it did not get out.
bool WriteOut(const Environment& environment, std::string_view command, std::string_view text);

// The start of every read-only command: no operand when it takes none, the session over the
// --catalog of the options, the catalogue read into the store, and the volumes a --volume option
// names (`chosen`, a flag per volume 1..250; all when it is not given). False, with the complaint
// made, when any of them fails.
bool OpenForReading(const ParsedOptions& options, const Environment& environment, std::string_view command,
                    bool takesOperands, std::vector<bool>& chosen);

}  // namespace vexa::cli
