// The reading of a subcommand's command line: options before and after operands, abbreviations,
// "--", and the one message of a refused line naming the argument at fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/subcommands.h"

namespace vexa::cli {
namespace {

// Reads `vexa WORDS...`: the options as "name=value" lines, the operands, and the error.
struct Read {
  std::vector<std::string> options;
  std::vector<std::string> operands;
  std::string error;
  bool operator==(const Read&) const = default;
};

Read ReadLine(std::vector<std::string> words) {
  words.insert(words.begin(), "vexa");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ParsedOptions parsed;
  EXPECT_NE(ParseSubcommand(static_cast<int>(words.size()), argv.data(), parsed), nullptr);
  Read read{{}, parsed.operands, parsed.error};
  for (const auto& [name, value] : parsed.values) read.options.push_back(name + "=" + value);
  return read;
}

TEST(CliOptions, LinesReadAsTheyAreMeant) {
  const struct {
    std::vector<std::string> words;
    Read read;
  } cases[] = {
      {{"find", "A*", "--volume", "D 1", "B*"}, {{"volume=D 1"}, {"A*", "B*"}, ""}},
      {{"find", "--vol=X", "--lo", "--", "--long"}, {{"long=", "volume=X"}, {"--long"}, ""}},
      {{"catalog", "--label", "-x", "/t"}, {{"label=-x"}, {"/t"}, ""}},
      {{"export", "--format="}, {{"format="}, {}, ""}},
      {{"find", "-", ""}, {{}, {"-", ""}, ""}},
      {{"find", "--l", "X"}, {{}, {}, "unrecognized option '--l'"}},
      {{"find", "X", "--volume"}, {{}, {}, "option '--volume' needs a value"}},
      {{"catalog", "--update=yes", "/t"}, {{}, {}, "option '--update' takes no value"}},
      {{"find", "--long=", "X"}, {{}, {}, "option '--long' takes no value"}},
      {{"find", "--nothing=1", "X"}, {{}, {}, "unrecognized option '--nothing=1'"}},
      {{"find", "-x"}, {{}, {}, "unrecognized option '-x'"}},
      // A short option after an operand, alone or in a cluster: named by its own letter.
      {{"find", "A", "-x"}, {{}, {}, "unrecognized option '-x'"}},
      {{"find", "A", "-ab"}, {{}, {}, "unrecognized option '-a'"}},
      {{"find", "", "-for"}, {{}, {}, "unrecognized option '-f'"}},
      {{"volumes", "A", "B", "-hv", "C"}, {{}, {}, "unrecognized option '-h'"}},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& word : c.words) line += " '" + word + "'";
    const Read read = ReadLine(c.words);
    EXPECT_EQ(read.options, c.read.options) << "vexa" << line;
    EXPECT_EQ(read.operands, c.read.operands) << "vexa" << line;
    EXPECT_EQ(read.error, c.read.error) << "vexa" << line;
  }
}

}  // namespace
}  // namespace vexa::cli
