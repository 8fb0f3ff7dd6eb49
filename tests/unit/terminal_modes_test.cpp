// The bytes that put the terminal into full-screen mode and back, under the terminfo entries of
// real terminals: each mode once, and the terminal left exactly as before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/ncurses_terminal.h"
#include "platform/screen_writer.h"

// After the test framework: term.h defines macros named after every capability.
#include <curses.h>
#include <term.h>

namespace vexa {
namespace {

// The terminal's modes are set and reset with the bytes the program has always sent (those of its
// earlier curses set-up, less curses' repeated colour resets): each mode once, in this order, and
// the leaving bytes exactly, so the shell gets its terminal back as before.
TEST(TerminalModes, EachModeSentOnceAndLeftAsBefore) {
  struct Case {
    const char* type;
    bool colours;
    const char *enter, *clear, *bottom, *leave;
  };
  const Case cases[] = {
      {"xterm-256color", true, "\033[?1049h\033[22;0;0t\033[1;25r\033(B\033[m\033[4l\033[?7h\033[?1h\033=",
       "\033[39;49m\033[37m\033[40m\033[H\033[2J", "\033[39;49m\033[K\033[25;1H",
       "\033[?1049l\033[23;0;0t\r\033[?1l\033>\033[25;1H"},
      {"xterm-256color", false, "\033[?1049h\033[22;0;0t\033[1;25r\033(B\033[m\033[4l\033[?7h\033[?1h\033=",
       "\033[H\033[2J", "\033[25;1H", "\033[?1049l\033[23;0;0t\r\033[?1l\033>\033[25;1H"},
      {"tmux-256color", true, "\033(B\033)0\033[?1049h\033[1;25r\033[m\017\033[4l\033[?1h\033=",
       "\033[39;49m\033[37m\033[40m\033[H\033[J", "\033[39;49m\033[K\033[25;1H", "\033[?1049l\r\033[?1l\033>\033[25;1H"},
      {"vt100", false, "\033(B\033)0\033[1;25r\033[m\017\033[?7h\033[?1h\033=", "\033[H\033[J", "\033[25;1H",
       "\r\033[?1l\033>\033[25;1H"},
      {"linux", true, "\033)0\033[1;25r\033[m\017\033[4l\033[?7h", "\033[39;49m\033[37m\033[40m\033[H\033[J",
       "\033[39;49m\033[K\033[25;1H", "\r\033[25;1H"},
  };
  const int output = open("/dev/null", O_WRONLY);
  TERMINAL* const before = cur_term;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.colours ? " in colour" : " without colour"));
    int result = 0;
    if (setupterm(c.type, output, &result) != OK) {
      std::printf("terminfo entry %s is not installed: skipped\n", c.type);
      continue;
    }
    const platform::ModeBytes modes = platform::ModesOfCurrentTerminal(platform::StringsOfCurrentTerminal(), c.colours, 25);
    EXPECT_EQ(modes.enter, c.enter);
    EXPECT_EQ(modes.clear, c.clear);
    EXPECT_EQ(modes.bottom, c.bottom);
    EXPECT_EQ(modes.leave, c.leave);
    del_curterm(cur_term);
    set_curterm(before);
  }
  close(output);
}

}  // namespace
}  // namespace vexa
