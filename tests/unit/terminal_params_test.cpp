// The cursor and erase strings formatted without terminfo's interpreter: byte for byte what
// tiparm makes of the same template, and every other template left to tiparm.
#include <gtest/gtest.h>

#include <string>

#include "platform/screen_writer.h"

// Last: term.h defines macros named after every capability.
#include <curses.h>
#include <term.h>

namespace vexa {
namespace {

TEST(TerminalParams, PlainTemplatesMatchTerminfo) {
  struct Case {
    const char* templ;
    int a, b;
  };
  const Case cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", 0, 0},     {"\x1b[%i%p1%d;%p2%dH", 9, 99},   {"\x1b[%i%p1%d;%p2%dH", 24, 79},
      {"\x1b[%i%p1%d;%p2%dH", 199, 1000}, {"\x1b[%i%p1%dG", 0, 0},         {"\x1b[%i%p1%dG", 255, 0},
      {"\x1b[%p1%dC", 1, 0},             {"\x1b[%p1%dC", 10, 0},           {"\x1b[%p1%dX", 80, 0},
      {"\x1b[%i%p1%d;%p2%dr", 0, 24},     {"\x1b[%p2%d;%p1%dR", 3, 40},     {"\x1b[%p1%d;%p1%dx", 7, 0},
      {"", 3, 4},                         {"plain", 3, 4},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> mine = platform::PlainParam(c.templ, c.a, c.b);
    const char* theirs = tiparm(c.templ, c.a, c.b);
    ASSERT_TRUE(mine.has_value()) << "template " << c.templ + (c.templ[0] == '\x1b') << " " << c.a << "," << c.b;
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(*mine, std::string(theirs)) << "template " << c.templ + (c.templ[0] == '\x1b') << " " << c.a << "," << c.b;
  }
}

// Conditionals, arithmetic, other formats, a literal percent and negative values are terminfo's.
TEST(TerminalParams, OtherTemplatesAreLeftToTerminfo) {
  const char* const others[] = {
      "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
      "\x1b=%p1%' '%+%c%p2%' '%+%c",
      "\x1b[%p1%02dH",
      "100%%",
      "\x1b[%p3%dH",
  };
  for (const char* templ : others) {
    EXPECT_FALSE(platform::PlainParam(templ, 5, 6).has_value()) << templ + 1;
  }
  EXPECT_FALSE(platform::PlainParam("\x1b[%p1%dC", -1, 0).has_value());
}

}  // namespace
}  // namespace vexa
