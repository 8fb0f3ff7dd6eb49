// The option table turned into getopt_long's, and getopt_long's results into ParsedOptions.
#include "cli/options.h"

#include <getopt.h>

#include <string>

namespace vexa::cli {
namespace {

// getopt_long reports option i of the table as kFirstCode + i: past every byte, so that the optopt
// of a refusal tells a stray short option (its byte) from a long one (0, or kFirstCode + i).
constexpr int kFirstCode = 256;

// getopt_long's table from ours: every option long only, reported by its code.
std::vector<option> LongOptions(std::span<const OptionSpec> table, std::vector<std::string>& names) {
  names.assign(table.size(), std::string());
  std::vector<option> options;
  for (std::size_t i = 0; i < table.size(); ++i) {
    names[i] = std::string(table[i].name);
    options.push_back(
        {names[i].c_str(), table[i].takesValue ? required_argument : no_argument, nullptr, kFirstCode + static_cast<int>(i)});
  }
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// The message for the argument getopt_long stopped at: ':' a value is missing, a known option's
// code with '?' a value given to an option that takes none, else unknown. A short option is named
// by its own letter: inside a cluster ("-ab") optind has not moved past it.
std::string Refusal(int result, const char* argument) {
  if (result == '?' && optopt != 0 && optopt < kFirstCode) {
    return "unrecognized option '-" + std::string(1, static_cast<char>(optopt)) + "'";
  }
  const std::string text = argument != nullptr ? argument : "";
  const std::string name = text.substr(0, text.find('='));
  if (result == ':') return "option '" + name + "' needs a value";
  if (optopt >= kFirstCode) return "option '" + name + "' takes no value";
  return "unrecognized option '" + text + "'";
}

}  // namespace

std::string ParsedOptions::Value(std::string_view name) const {
  const auto found = values.find(name);
  return found != values.end() ? found->second : std::string();
}

ParsedOptions ParseOptions(std::span<const OptionSpec> table, int argc, char* const* argv) {
  ParsedOptions parsed;
  std::vector<std::string> names;
  const std::vector<option> options = LongOptions(table, names);
  std::vector<char*> arguments(argv, argv + argc);  // getopt_long reorders what it is given
  arguments.push_back(nullptr);
  optind = 0;  // a full restart of getopt's scan, also after an earlier parse
  opterr = 0;
  for (;;) {
    const int before = optind == 0 ? 1 : optind;
    const int result = getopt_long(argc, arguments.data(), ":", options.data(), nullptr);
    if (result == -1) break;
    if (result == '?' || result == ':') {
      const int at = optind > before ? optind - 1 : before;
      parsed.error = Refusal(result, at < argc ? arguments[static_cast<std::size_t>(at)] : nullptr);
      return parsed;
    }
    const auto index = static_cast<std::size_t>(result - kFirstCode);
    parsed.values[names[index]] = optarg != nullptr ? optarg : "";
  }
  for (int i = optind; i < argc; ++i) parsed.operands.emplace_back(arguments[static_cast<std::size_t>(i)]);
  return parsed;
}

}  // namespace vexa::cli
