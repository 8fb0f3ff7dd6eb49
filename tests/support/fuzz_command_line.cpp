// The checks behind the command-line fuzz target: a subcommand's line read twice, its result
// held against the arguments it came from and against the same line written out plainly.
#include "support/fuzz_command_line.h"

#include <algorithm>
#include <string_view>

#include "cli/subcommands.h"

namespace vexa::support {
namespace {

using cli::OptionSpec;
using cli::ParsedOptions;

// Counts the leading "vexa" and any subcommand word too; once the list is this long,
// SplitCommandLineInput drops the rest of the input.
constexpr std::size_t kMaxArguments = 64;

// argv for the words: "vexa" first, pointers into the strings, a null pointer last.
std::vector<char*> ArgvOf(std::vector<std::string>& words) {
  // The pointers lead into the strings themselves, so words must outlive argv and must not be
  // resized or reassigned while it is in use. The closing null is not part of argc, which callers
  // take from words.size().
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

bool SameParse(const ParsedOptions& a, const ParsedOptions& b) {
  return a.values == b.values && a.operands == b.operands && a.error == b.error;
}

// The result points into table, so it is valid only as long as the table is; null means that no
// option has that name.
const OptionSpec* OptionOf(const std::vector<OptionSpec>& table, std::string_view name) {
  const auto found = std::find_if(table.begin(), table.end(), [&](const OptionSpec& s) { return s.name == name; });
  return found != table.end() ? &*found : nullptr;
}

// True when text is one of the arguments, or what follows the first '=' of one.
bool FromArguments(const std::vector<std::string>& arguments, std::string_view text) {
  // Only the first '=' splits, so "--out=a=b" vouches for "a=b" but not for "b". The
  // whole-argument match covers a value given as a word of its own.
  return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
    const std::size_t equals = argument.find('=');
    return argument == text || (equals != std::string::npos && std::string_view(argument).substr(equals + 1) == text);
  });
}

// The operands are arguments, each taken at most as often as it was given.
bool OperandsFromArguments(std::vector<std::string> arguments, const std::vector<std::string>& operands) {
  // arguments is a copy that is used up as operands are matched: given "a" once, the operands "a",
  // "a" fail on the second. Their order is not compared.
  for (const std::string& operand : operands) {
    const auto found = std::find(arguments.begin(), arguments.end(), operand);
    if (found == arguments.end()) return false;
    arguments.erase(found);
  }
  return true;
}

// A refusal: "unrecognized option 'ARG'" or "option 'NAME' needs a value", ARG or NAME an option
// ("-..."), the start of an argument given.
void CheckRefusal(const std::vector<std::string>& arguments, const std::string& error,
                  std::vector<std::string>& problems) {
  // Stays empty when neither head fits or nothing follows it; rfind then finds no quote, and the
  // message is reported as malformed.
  std::string_view quoted;
  for (std::string_view head : {"unrecognized option '", "option '"}) {
    if (error.starts_with(head) && error.size() > head.size()) quoted = std::string_view(error).substr(head.size());
    if (!quoted.empty()) break;
  }
  // The last quote closes the name, so an argument that itself holds a quote is kept whole: 'a'b'
  // gives a'b.
  const std::size_t end = quoted.rfind('\'');
  if (end == std::string_view::npos) {
    problems.push_back("refusal not in its form: " + error);
    return;
  }
  quoted = quoted.substr(0, end);
  // A prefix is enough, because the message may name just the option part of an argument such as
  // "--name=value".
  const bool named = std::any_of(arguments.begin(), arguments.end(),
                                 [&](const std::string& argument) { return argument.starts_with(quoted); });
  if (!quoted.starts_with('-') || !named) problems.push_back("refusal names no argument given: " + error);
}

// The accepted line written out plainly, read again: the same options and operands.
void CheckPlainLine(const std::string& word, const std::vector<OptionSpec>& table, const ParsedOptions& parsed,
                    std::vector<std::string>& problems) {
  std::vector<std::string> words{"vexa", word};
  for (const auto& [name, value] : parsed.values) {
    const OptionSpec* option = OptionOf(table, name);
    // Joining with '=' keeps an empty value, or one that starts with '-', attached to its option.
    words.push_back("--" + name + (option != nullptr && option->takesValue ? "=" + value : ""));
  }
  // Ends the options, so that an operand such as "-x" is read back as an operand.
  words.push_back("--");
  words.insert(words.end(), parsed.operands.begin(), parsed.operands.end());
  std::vector<char*> argv = ArgvOf(words);
  ParsedOptions again;
  cli::ParseSubcommand(static_cast<int>(words.size()), argv.data(), again);
  if (!again.error.empty() || again.values != parsed.values || again.operands != parsed.operands) {
    problems.push_back("the line written out plainly reads otherwise" +
                       (again.error.empty() ? std::string() : ": " + again.error));
  }
}

void CheckAccepted(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& table,
                   const ParsedOptions& parsed, std::vector<std::string>& problems) {
  for (const auto& [name, value] : parsed.values) {
    const OptionSpec* option = OptionOf(table, name);
    if (option == nullptr) {
      problems.push_back("option --" + name + " is not in the command's table");
    } else if (!option->takesValue && !value.empty()) {
      // A flag is stored with an empty value, so any text here means that the parser gave it one.
      problems.push_back("flag --" + name + " has the value " + value);
    } else if (option->takesValue && !FromArguments(arguments, value)) {
      problems.push_back("--" + name + " has a value no argument gave: " + value);
    }
  }
  if (!OperandsFromArguments(arguments, parsed.operands)) problems.push_back("an operand no argument gave");
}

}  // namespace

std::vector<std::string> SplitCommandLineInput(catalog::ByteView bytes) {
  std::vector<std::string> words{"vexa"};
  const std::span<const cli::Subcommand* const> commands = cli::AllSubcommands();
  // The modulo keeps every selector below 0x80 in range: with 5 subcommands, 7 picks index 2. An
  // empty input leaves "vexa" alone.
  if (!bytes.empty() && bytes[0] < 0x80) words.emplace_back(commands[bytes[0] % commands.size()]->name);
  std::string piece;
  for (std::size_t i = 1; i < bytes.size() && words.size() < kMaxArguments; ++i) {
    if (bytes[i] == 0) {
      words.push_back(std::move(piece));
      // A moved-from string has unspecified contents, so it is emptied before the next argument is
      // gathered.
      piece.clear();
    } else {
      piece.push_back(static_cast<char>(bytes[i]));
    }
  }
  // The last argument has no NUL and is added here even when empty: after the selector, 'a' and a
  // NUL give "a" and "". A selector alone adds no argument.
  if (bytes.size() > 1 && words.size() < kMaxArguments) words.push_back(std::move(piece));
  return words;
}

catalog::Bytes JoinCommandLineInput(std::uint8_t selector, const std::vector<std::string>& arguments) {
  catalog::Bytes bytes{selector};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // The NUL goes between arguments and not after the last, where SplitCommandLineInput would
    // read one more, empty argument.
    if (i > 0) bytes.push_back(0);
    bytes.insert(bytes.end(), arguments[i].begin(), arguments[i].end());
  }
  return bytes;
}

std::vector<std::string> CheckCommandLineParse(catalog::ByteView bytes) {
  std::vector<std::string> problems;
  std::vector<std::string> words = SplitCommandLineInput(bytes);
  // Copied before the parser gets writable pointers into words, so that later checks compare with
  // the input as it was given.
  const std::vector<std::string> given = words;
  std::vector<char*> argv = ArgvOf(words);
  const int argc = static_cast<int>(words.size());
  ParsedOptions first;
  const cli::Subcommand* command = cli::ParseSubcommand(argc, argv.data(), first);
  if (words != given) problems.push_back("the read changed the arguments");
  // The second read uses the same argv, so state kept between calls or pointers reordered by the
  // first read can show up as a difference.
  ParsedOptions second;
  if (cli::ParseSubcommand(argc, argv.data(), second) != command || !SameParse(first, second)) {
    problems.push_back("a second read of the same line gave another result");
  }
  const std::span<const cli::Subcommand* const> commands = cli::AllSubcommands();
  // The argc test comes first because given[1] exists only when there is a second word.
  const bool named = argc >= 2 && std::any_of(commands.begin(), commands.end(),
                                              [&](const cli::Subcommand* c) { return c->name == given[1]; });
  if (named != (command != nullptr)) problems.push_back("the word's subcommand was not found, or a wrong one was");
  if (command == nullptr) return problems;
  // Leaves out "vexa" and the subcommand word, so neither can vouch for a value or an operand.
  const std::vector<std::string> arguments(given.begin() + 2, given.end());
  const std::vector<OptionSpec> table = cli::OptionsOf(*command);
  if (!first.error.empty()) {
    // A refused line is checked for its message alone; the options and operands read before the
    // error are not examined.
    CheckRefusal(arguments, first.error, problems);
    return problems;
  }
  CheckAccepted(arguments, table, first, problems);
  CheckPlainLine(given[1], table, first, problems);
  return problems;
}

}  // namespace vexa::support
