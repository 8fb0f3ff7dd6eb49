// The options of a subcommand: a table of long options read with getopt_long, giving the
// options met with their values and the operands, or the one message that refuses the line.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::cli {

// One option: --name, with a value when takesValue (--name VALUE or --name=VALUE).
struct OptionSpec {
  std::string_view name;
  bool takesValue = false;
};

// What a command line gave. An option given twice keeps its last value.
struct ParsedOptions {
  std::map<std::string, std::string, std::less<>> values;  // option name -> value ("" for a flag)
  std::vector<std::string> operands;                       // in order, after the options are taken out
  std::string error;                                       // not empty: why the line is refused

  bool Has(std::string_view name) const { return values.find(name) != values.end(); }
  // The option's value, or "" when it was not given.
  std::string Value(std::string_view name) const;
};

// Reads arguments 1..argc-1 (argument 0 is the subcommand's name) against the table. Options
// may stand before and after operands; "--" ends them; an abbreviation that names one option
// alone is that option. Refused: an option not in the table, or one without its value (the
// message names it).
ParsedOptions ParseOptions(std::span<const OptionSpec> table, int argc, char* const* argv);

}  // namespace vexa::cli
