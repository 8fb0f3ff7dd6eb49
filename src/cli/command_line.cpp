// The table of subcommands, the parse and the help every one shares, and the steps common to
// the read-only ones: the session, the catalogue read, the volumes chosen by label.
#include "cli/command_line.h"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "catalog/limits.h"
#include "catalog/store.h"
#include "cli/entry_facts.h"
#include "cli/headless_console.h"
#include "cli/subcommands.h"

namespace vexa::cli {
namespace {

// Holds addresses only, so the table is a constant expression although the commands are defined in
// other source files. The order here is the order of the lines CommandSummary prints.
constexpr std::array<const Subcommand*, 4> kSubcommands{&kFindCommand, &kVolumesCommand, &kExportCommand,
                                                        &kCatalogCommand};

// The match is exact and case-sensitive, so "Find" names no command. Null means no match, and the
// callers test for it.
const Subcommand* FindSubcommand(std::string_view word) {
  for (const Subcommand* command : kSubcommands) {
    if (command->name == word) return command;
  }
  return nullptr;
}

// The command's own options come before the common ones, the same order OptionsOf gives the
// parser. The trailer brings its own blank line, so an empty one leaves no gap at the end.
std::string HelpOf(const Subcommand& command) {
  std::string text = "Usage: " + std::string(command.usage) + "\n" + std::string(command.description);
  text += "\nOptions:\n" + std::string(command.optionsHelp) + std::string(kCommonHelp);
  if (!command.trailer.empty()) text += "\n" + std::string(command.trailer);
  return text;
}

// The volumes a --volume option names, all when it is not given; false (with the complaint) when
// no volume has that label.
bool ChooseVolumes(const ParsedOptions& options, const Environment& environment, std::string_view command,
                   std::vector<bool>& chosen) {
  // Indexed by volume number, so there is one element more than the highest number. Without
  // --volume every flag is true, even for numbers past the last catalogued volume, so a reader of
  // the flags still has to stop at VolumesInView().
  chosen.assign(catalog::kMaxVolumes + 1, !options.Has("volume"));
  if (!options.Has("volume")) return true;
  std::string label;
  // Labels are stored in code page 437, so the argument is converted before it is compared. A
  // character without a code there gets its own complaint instead of "no volume is labelled".
  if (!Utf8ToCp437(options.Value("volume"), label)) {
    Complain(environment, command, "--volume " + options.Value("volume") + ": not a label code page 437 can hold");
    return false;
  }
  bool any = false;
  // Labels need not be unique, and each volume with this one is chosen. With volumes 2 and 5
  // labelled alike, the searches start at 1, 3 and 6 and give 2, 5 and 0, and the 0 ends the loop.
  for (int v = NextVolumeLabelled(label, 1); v != 0; v = NextVolumeLabelled(label, v + 1)) {
    chosen[static_cast<std::size_t>(v)] = true;
    any = true;
  }
  if (!any) Complain(environment, command, "no volume is labelled " + options.Value("volume"));
  return any;
}

}  // namespace

bool IsSubcommand(std::string_view word) { return FindSubcommand(word) != nullptr; }

std::span<const Subcommand* const> AllSubcommands() { return kSubcommands; }

std::vector<OptionSpec> OptionsOf(const Subcommand& command) {
  std::vector<OptionSpec> options(command.options.begin(), command.options.end());
  options.insert(options.end(), std::begin(kCommonOptions), std::end(kCommonOptions));
  return options;
}

const Subcommand* ParseSubcommand(int argc, char* const* argv, ParsedOptions& options) {
  const Subcommand* command = argc >= 2 ? FindSubcommand(argv[1]) : nullptr;
  // The arguments are shifted by one so that the subcommand's word stands where the program name
  // would. When no command matches, options stays as the caller passed it.
  if (command != nullptr) options = ParseOptions(OptionsOf(*command), argc - 1, argv + 1);
  return command;
}

int RunSubcommand(int argc, char** argv, const Environment& environment) {
  ParsedOptions options;
  const Subcommand* command = ParseSubcommand(argc, argv, options);
  if (command == nullptr) return kStatusTrouble;
  // Help is printed only when the whole line parsed: an option that is not accepted beside --help
  // gives the error and the usage line instead.
  if (options.error.empty() && options.Has("help")) {
    return WriteOut(environment, command->name, HelpOf(*command)) ? kStatusDone : kStatusTrouble;
  }
  if (!options.error.empty()) {
    Complain(environment, command->name, options.error);
    // The usage and the name are string views, which need not end in a zero byte, so their lengths
    // are passed with them.
    std::fprintf(environment.err, "Usage: %.*s\nTry 'vexa %.*s --help' for more information.\n",
                 static_cast<int>(command->usage.size()), command->usage.data(), static_cast<int>(command->name.size()),
                 command->name.data());
    return kStatusTrouble;
  }
  std::string refusal;
  const std::optional<catalog::LimitsProfile> profile =
      catalog::ChosenLimitsProfile(environment.limits, options.Has("large"), refusal);
  if (!profile) {
    Complain(environment, command->name, refusal);
    return kStatusTrouble;
  }
  // The limits have to be settled before run, because the command loads the catalogue in there.
  catalog::UseLimits(*profile);
  return command->run(options, environment);
}

std::string CommandSummary() {
  std::string text;
  for (const Subcommand* command : kSubcommands) {
    std::string name(command->name);
    // Pads the name to a column of ten: "catalog" gets three blanks. A name of ten characters
    // would touch its summary, and a longer one would be cut.
    name.resize(10, ' ');
    text += "  " + name + std::string(command->summary) + "\n";
  }
  return text;
}

void Complain(const Environment& environment, std::string_view command, std::string_view text) {
  std::fprintf(environment.err, "vexa %.*s: %.*s\n", static_cast<int>(command.size()), command.data(),
               static_cast<int>(text.size()), text.data());
  std::fflush(environment.err);
}

bool WriteOut(const Environment& environment, std::string_view command, std::string_view text) {
  // A full count from fwrite may only mean that the text reached the buffer. A full disk or a
  // closed pipe can show up as late as the flush, so both results have to be good, and the flush
  // runs even after a short write.
  const bool written = std::fwrite(text.data(), 1, text.size(), environment.out) == text.size();
  if (std::fflush(environment.out) == 0 && written) return true;
  Complain(environment, command, "cannot write to standard output");
  return false;
}

bool OpenForReading(const ParsedOptions& options, const Environment& environment, std::string_view command,
                    bool takesOperands, std::vector<bool>& chosen) {
  if (!takesOperands && !options.operands.empty()) {
    Complain(environment, command, "takes no operand: '" + options.operands.front() + "'");
    return false;
  }
  const HeadlessConsole headless;  // a box the start-up or the read may show is told, not drawn
  std::string warning;
  std::string error;
  if (!OpenSession(environment, {options.Value("catalog"), ""}, headless, warning, error)) {
    Complain(environment, command, error);
    return false;
  }
  if (!warning.empty()) Complain(environment, command, warning);
  std::string message;
  std::string notice;
  const CatalogueRead read = ReadCatalogue(ReadInto::kFacts, message, notice);
  if (!notice.empty()) Complain(environment, command, notice);
  // A read that ends in anything but a loaded catalogue is final here. The notice above is told in
  // either case, as it does not by itself stop the command.
  if (read != CatalogueRead::kLoaded) {
    Complain(environment, command, message);
    return false;
  }
  // Comes last because the labels are looked up among the volumes the read has just brought into
  // view.
  return ChooseVolumes(options, environment, command, chosen);
}

}  // namespace vexa::cli
