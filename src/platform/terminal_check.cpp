// The start-up check of the terminal: standard input and output, then the terminfo entry
// that TERM names, looked up apart from curses' own set-up and thrown away again.
#include "platform/terminal_check.h"

#include <unistd.h>

#include <cstdlib>

// Last: term.h defines macros named after every capability.
#include <curses.h>
#include <term.h>

namespace vexa::platform {
namespace {

// What the entry of a terminal type lacks for full-screen use: "" when nothing.
std::string EntryRefusal(const std::string& type) {
  TERMINAL* const before = cur_term;
  int result = 0;
  if (setupterm(type.c_str(), STDOUT_FILENO, &result) != OK) {
    set_curterm(before);
    if (result == -1) return "the terminal database (terminfo) cannot be found";
    return "the terminal type '" + type + "' (TERM) is not known here: it has no terminfo entry";
  }
  TERMINAL* const probe = cur_term;
  const char* const moveCursor = tigetstr("cup");
  const bool canMove = moveCursor != nullptr && moveCursor != reinterpret_cast<const char*>(-1);
  set_curterm(before);
  del_curterm(probe);
  if (!canMove) return "the terminal type '" + type + "' (TERM) cannot move the cursor; a full-screen terminal is needed";
  return {};
}

}  // namespace

std::string TerminalRefusal(bool inputIsTerminal, bool outputIsTerminal, const char* type) {
  if (!inputIsTerminal) return "standard input is not a terminal";
  if (!outputIsTerminal) return "standard output is not a terminal";
  if (type == nullptr || *type == '\0') return "TERM is not set: it must name the type of this terminal, e.g. TERM=xterm";
  return EntryRefusal(type);
}

std::string TerminalRefusal() {
  return TerminalRefusal(isatty(STDIN_FILENO) != 0, isatty(STDOUT_FILENO) != 0, std::getenv("TERM"));
}

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

}  // namespace vexa::platform
