// The text helpers as one table of cases, and spot checks of the colour table and its lookup
// for every set, including set numbers the table does not hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/colours.h"
#include "console/text.h"
#include "platform/console.h"
#include "support/screen_test.h"

namespace vexa {
namespace {

using namespace console;

// Checks pure text helpers and the colour lookup from tables, then checks on a screen that
// choosing a role changes what is written. The table tests use non-fatal expectations, so one run
// reports every failing row. The colour tests share the global ColourSetIndex, which has to be set
// before a role is looked up or used.
struct TextCase {
  const char* what;
  // Holds the helper's result, computed while the table is built, so every helper has run before
  // the first comparison.
  std::string got;
  std::string want;
};

TEST(ConsoleText, HelpersGiveTheirStatedResults) {
  const std::string ninety(90, 'a');
  // Centring pads on the left only, by half the gap rounded down: "ABC" in 10 gets (10 - 3) / 2 =
  // 3 blanks. The 90 letters in 100 get 5 blanks, and the cut to 80 then leaves 75 letters.
  const std::vector<TextCase> cases{
      {"trim leading blanks", TrimChar("   X", ' '), "X"},
      {"trim trailing blanks", TrimChar("X   ", ' '), "X"},
      {"trim only blanks", TrimChar("    ", ' '), ""},
      {"trim empty", TrimChar("", ' '), ""},
      {"trim keeps inner", TrimChar("**A*B**", '*'), "A*B"},
      {"pad cuts", PadRight("ABCDEFGH", 5, ' '), "ABCDE"},
      {"pad fills", PadRight("AB", 5, ' '), "AB   "},
      {"pad with other fill", PadRight("AB", 4, '.'), "AB.."},
      {"pad to negative", PadRight("AB", -1, ' '), ""},
      {"centre short", CenterText("ABC", 10), "   ABC"},
      {"centre odd gap", CenterText("AB", 5), " AB"},
      {"centre too long", CenterText("ABCDEFGHIJKL", 10), "ABCDEFGHIJKL"},
      {"centre cut to 80", CenterText(ninety, 100), std::string(5, ' ') + std::string(75, 'a')},
      {"repeat negative", RepeatChar('=', -5), ""},
      {"repeat zero", RepeatChar('=', 0), ""},
      {"repeat", RepeatChar('\xCD', 3), "\xCD\xCD\xCD"},
      {"repeat cut to 80", RepeatChar('x', 100), std::string(80, 'x')},
      {"upper letters only", UpperCase("az AZ `{@[09"), "AZ AZ `{@[09"},
      {"upper leaves high bytes", UpperCase("\x84\x81\xE1x"), "\x84\x81\xE1X"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

struct RoleCase {
  int set;
  ColourRole role;
  int foreground;
  int background;
};

TEST(ConsoleColours, RolesLookUpTheirSetAndStayInsideTheTable) {
  const std::vector<RoleCase> cases{
      {1, 1, 4, 0},   {1, 3, 7, 1},  {1, 9, 7, 4},   {1, 17, 1, 5}, {1, 20, 7, 0},
      {2, 6, 7, 1},   {2, 16, 12, 1}, {2, 19, 1, 7}, {2, 8, 4, 0},
      {3, 1, 15, 0},  {3, 6, 0, 7},  {3, 12, 15, 0}, {3, 19, 0, 7}, {3, 18, 7, 0},
      // Role 0 and roles outside the table are light grey on black in every set.
      {1, 0, 7, 0},   {2, 0, 7, 0},  {1, 21, 7, 0},  {1, -1, 7, 0},
      // A set number outside 1..3 is the default set 3.
      {0, 1, 15, 0},  {4, 6, 0, 7},  {-1, 12, 15, 0}, {255, 19, 0, 7},
  };
  for (const RoleCase& c : cases) {
    ColourSetIndex = c.set;
    const RoleColours colours = RoleColour(c.role);
    EXPECT_EQ(colours.foreground, c.foreground) << "set " << c.set << " role " << c.role;
    EXPECT_EQ(colours.background, c.background) << "set " << c.set << " role " << c.role;
  }
  // The last case leaves set 255 selected in the global, so the state is reset for whatever runs
  // next in this process.
  ResetColourState();
}

class ConsoleColourRole : public support::ScreenTest {};

TEST_F(ConsoleColourRole, MakesTheRolesColoursCurrent) {
  ColourSetIndex = 1;
  UseColourRole(kErrorTextRole);  // 7 on 4
  // The background is the high hex digit and the foreground the low one: 4 * 16 + 7 = 0x47.
  EXPECT_EQ(crt::TextAttribute(), 0x47);
  UseColourRole(kPlainRole);
  EXPECT_EQ(crt::TextAttribute(), 0x07);
  ColourSetIndex = 2;
  UseColourRole(kVolumeLineRole);  // 12 on 1
  crt::WriteText("Q");
  // Reads the written cell itself, which shows that text output takes the current attribute: 1 *
  // 16 + 12 = 0x1C.
  EXPECT_EQ(Attr(1, 1), 0x1C);
}

}  // namespace
}  // namespace vexa
