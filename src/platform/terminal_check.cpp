// The start-up check of the terminal: standard input and output, then the terminfo entry
// that TERM names, kept loaded for the program's terminal when the check is this process's own.
#include "platform/terminal_check.h"

#include <unistd.h>

#include <cstdlib>

// Last: term.h defines macros named after every capability.
#include <curses.h>
#include <term.h>

namespace vexa::platform {
namespace {

// What the entry of a terminal type lacks for full-screen use: "" when nothing. With keep, a
// usable entry stays loaded (cur_term) when none was before, so that it is read only once.
std::string EntryRefusal(const std::string& type, bool keep) {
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
  if (canMove && keep && before == nullptr) return {};
  set_curterm(before);
  del_curterm(probe);
  if (!canMove) return "the terminal type '" + type + "' (TERM) cannot move the cursor; a full-screen terminal is needed";
  return {};
}

// The refusal of a terminal; keep as for EntryRefusal.
std::string Refusal(bool inputIsTerminal, bool outputIsTerminal, const char* type, bool keep) {
  if (!inputIsTerminal) return "standard input is not a terminal";
  if (!outputIsTerminal) return "standard output is not a terminal";
  if (type == nullptr || *type == '\0') return "TERM is not set: it must name the type of this terminal, e.g. TERM=xterm";
  return EntryRefusal(type, keep);
}

}  // namespace

std::string TerminalRefusal(bool inputIsTerminal, bool outputIsTerminal, const char* type) {
  return Refusal(inputIsTerminal, outputIsTerminal, type, false);
}

std::string TerminalRefusal() {
  return Refusal(isatty(STDIN_FILENO) != 0, isatty(STDOUT_FILENO) != 0, std::getenv("TERM"), true);
}

bool OutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

}  // namespace vexa::platform
