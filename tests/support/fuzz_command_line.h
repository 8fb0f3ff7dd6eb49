// What the command-line fuzz target and its regression tests check for one input: a
// subcommand's arguments read the way `vexa COMMAND ...` reads them, before anything runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/formats.h"

namespace vexa::support {

// One input is a command line: a selector byte, then the arguments, each ended by a NUL (the
// last one by the end of the input). A selector below 0x80 names subcommand selector % count;
// from 0x80 on, the first argument is the word argv[1] itself.
std::vector<std::string> SplitCommandLineInput(catalog::ByteView bytes);
catalog::Bytes JoinCommandLineInput(std::uint8_t selector, const std::vector<std::string>& arguments);

// Reads the line and checks: the arguments are left as they were; a second read gives the same;
// a word names a subcommand exactly when it is one of theirs; a refused line names, in its one
// message, an argument it was given; an accepted one holds only options of the command's table,
// flags without a value, values and operands taken from the arguments, and the same line written
// out plainly (--name=VALUE ..., "--", the operands) reads back to the same options and operands.
std::vector<std::string> CheckCommandLineParse(catalog::ByteView bytes);

}  // namespace vexa::support
