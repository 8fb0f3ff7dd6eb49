// The start-up check of the terminal: what is refused, and that each refusal names its real
// cause (a missing terminal is not blamed on TERM).
#include <gtest/gtest.h>

#include <string>

#include "platform/terminal_check.h"

namespace vexa {
namespace {

// Passes two terminal flags and a type name to TerminalRefusal and compares the whole message, so
// a change of wording fails here too. Rows with several faults at once fix the precedence: with no
// input terminal, the answer is about standard input even when output is missing, the type is dumb
// or TERM is null.
TEST(TerminalCheck, RefusesWhatCannotRunFullScreenAndSaysWhy) {
  struct Case {
    bool input, output;
    // May be null, which must give the same refusal as an empty string.
    const char* type;
    // Empty when the terminal is accepted.
    std::string refusal;
  };
  // Starts with the quote that closes the type name, so a row supplies only the text up to
  // "'dumb".
  const std::string noCursor = "' (TERM) cannot move the cursor; a full-screen terminal is needed";
  const Case cases[] = {
      {true, true, "vt100", ""},
      {true, true, "xterm", ""},
      {true, true, "linux", ""},
      {false, true, "xterm", "standard input is not a terminal"},
      {true, false, "xterm", "standard output is not a terminal"},
      {false, false, "dumb", "standard input is not a terminal"},
      {false, true, nullptr, "standard input is not a terminal"},
      {true, true, "dumb", "the terminal type 'dumb" + noCursor},
      {true, true, "no-such-terminal", "the terminal type 'no-such-terminal' (TERM) is not known here: it has no terminfo entry"},
      {true, true, nullptr, "TERM is not set: it must name the type of this terminal, e.g. TERM=xterm"},
      {true, true, "", "TERM is not set: it must name the type of this terminal, e.g. TERM=xterm"},
  };
  for (const Case& c : cases) {
    // The null test comes first because appending a null char pointer to a std::string is
    // undefined.
    SCOPED_TRACE(std::string(c.input ? "input " : "no input ") + (c.output ? "output " : "no output ") +
                 (c.type == nullptr ? "(no TERM)" : c.type));
    EXPECT_EQ(platform::TerminalRefusal(c.input, c.output, c.type), c.refusal);
  }
}

}  // namespace
}  // namespace vexa
