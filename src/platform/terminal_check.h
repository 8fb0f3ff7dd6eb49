// Whether the program can run full screen where it was started: checked before the terminal is sent
// anything, so a terminal that cannot be used is left exactly as it was.
#pragma once

#include <string>

namespace vexa::platform {

// Why the program cannot run full screen, in a sentence for standard error, or "" when it
// can: standard input and output must both be terminals, and type (TERM) must name a known
// terminal type that can move the cursor. Reads the terminfo entry, writes nothing.
std::string TerminalRefusal(bool inputIsTerminal, bool outputIsTerminal, const char* type);

// The same for this process: its standard input and output and $TERM. When it can run, the
// entry stays loaded as the current terminfo entry, for the program's terminal to use.
std::string TerminalRefusal();

// True when this process's standard output is a terminal.
bool OutputIsTerminal();

}  // namespace vexa::platform
