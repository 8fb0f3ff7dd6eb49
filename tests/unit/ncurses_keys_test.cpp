// The curses translation tables: keys from the curses keyboard into PC key pairs, attribute
// bytes into curses colours and pairs, cells into glyphs, the too-small notice, the plain locale.
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/ncurses_keys.h"
#include "platform/ncurses_terminal.h"

// After the test framework: curses defines short macros of its own.
#include <curses.h>

namespace vexa {
namespace {

using keys::KeyPress;
using platform::CursesInput;

constexpr CursesInput Char(std::uint32_t ch) { return {false, ch}; }
constexpr CursesInput Code(int code) { return {true, static_cast<std::uint32_t>(code)}; }

std::string Describe(CursesInput input) {
  return (input.keyCode ? "key code " : "character ") + std::to_string(input.value);
}

TEST(NcursesKeys, TranslatesIntoPcKeyPairs) {
  struct Case {
    CursesInput input;
    KeyPress key;
  };
  const Case cases[] = {
      // Characters as themselves with their key's scan code.
      {Char('a'), {'a', 0x1E}}, {Char('Z'), {'Z', 0x2C}}, {Char('0'), {'0', 0x0B}},
      {Char('5'), {'5', 0x06}}, {Char(' '), {' ', 0x39}}, {Char('{'), {'{', 0x1A}},
      {Char('?'), {'?', 0x35}}, {Char('~'), {'~', 0x29}},
      // Enter, Backspace, Escape and Tab whichever way the terminal sends them.
      {Char(13), {13, 0x1C}}, {Char(10), {13, 0x1C}}, {Code(KEY_ENTER), {13, 0x1C}},
      {Char(8), {8, 0x0E}}, {Char(127), {8, 0x0E}}, {Code(KEY_BACKSPACE), {8, 0x0E}},
      {Char(27), {27, 0x01}}, {Char(9), {9, 0x0F}}, {Code(KEY_BTAB), {0, 0x0F}},
      // Control letters keep the letter's scan code.
      {Char(1), {1, 0x1E}}, {Char(0x19), {0x19, 0x15}}, {Char(0x1A), {0x1A, 0x2C}},
      // Keys without a character.
      {Code(KEY_UP), {0, 0x48}}, {Code(KEY_DOWN), {0, 0x50}}, {Code(KEY_LEFT), {0, 0x4B}},
      {Code(KEY_RIGHT), {0, 0x4D}}, {Code(KEY_HOME), {0, 0x47}}, {Code(KEY_END), {0, 0x4F}},
      {Code(KEY_PPAGE), {0, 0x49}}, {Code(KEY_NPAGE), {0, 0x51}}, {Code(KEY_IC), {0, 0x52}},
      {Code(KEY_DC), {0, 0x53}}, {Code(KEY_F(1)), {0, 0x3B}}, {Code(KEY_F(5)), {0, 0x3F}},
      {Code(KEY_F(10)), {0, 0x44}}, {Code(KEY_A1), {0, 0x47}}, {Code(KEY_C3), {0, 0x51}},
      // Typed non-ASCII characters become their code page 437 byte.
      {Char(0x00E9), {0x82, 0}}, {Char(0x00A0), {0xFF, 0}}, {Char(0x2550), {0xCD, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.input));
    KeyPress key{0xEE, 0xEE};
    ASSERT_TRUE(platform::TranslateCursesInput(c.input, key));
    EXPECT_EQ(key.ch, c.key.ch);
    EXPECT_EQ(key.scan, c.key.scan);
  }
}

TEST(NcursesKeys, DropsInputThatIsNoPcKey) {
  const CursesInput dropped[] = {
      Code(KEY_RESIZE), Code(KEY_MOUSE), Code(KEY_F(20)),
      Char(0),          // NUL
      Char(0x9B),       // a C1 control
      Char(0x20AC),     // the euro sign: not in the code page
      Char(0x263A),     // the picture of 01h must not become Ctrl+A
  };
  for (const CursesInput input : dropped) {
    SCOPED_TRACE(Describe(input));
    KeyPress key;
    EXPECT_FALSE(platform::TranslateCursesInput(input, key));
  }
}

TEST(NcursesKeys, EscapeAndALetterAreAltLetter) {
  struct Case {
    CursesInput input;
    bool alt;
    std::uint8_t scan;
  };
  const Case cases[] = {
      {Char('x'), true, 0x2D}, {Char('Q'), true, 0x10}, {Char('a'), true, 0x1E},
      {Char('1'), false, 0},   {Char('['), false, 0},   {Char(27), false, 0},
      {Char(0xE1), false, 0},  {Code(KEY_UP), false, 0}, {Code('a'), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.input));
    KeyPress key{0xEE, 0xEE};
    ASSERT_EQ(platform::TranslateAltInput(c.input, key), c.alt);
    if (c.alt) {
      EXPECT_EQ(key, (KeyPress{0, c.scan}));
    }
  }
}

TEST(NcursesColours, AttributesBecomeCursesColours) {
  struct Case {
    std::uint8_t attribute;
    bool sixteen;
    platform::CursesStyle style;  // foreground, background, bold, blink
  };
  const Case cases[] = {
      {0x07, true, {COLOR_WHITE, COLOR_BLACK, false, false}},
      {0x01, false, {COLOR_BLUE, COLOR_BLACK, false, false}},
      {0x30, false, {COLOR_BLACK, COLOR_CYAN, false, false}},
      {0x46, false, {COLOR_YELLOW, COLOR_RED, false, false}},  // brown on red
      {0x25, true, {COLOR_MAGENTA, COLOR_GREEN, false, false}},
      {0x1F, true, {8 + COLOR_WHITE, COLOR_BLUE, false, false}},
      {0x1F, false, {COLOR_WHITE, COLOR_BLUE, true, false}},
      {0x4E, true, {8 + COLOR_YELLOW, COLOR_RED, false, false}},  // yellow on red
      {0x4E, false, {COLOR_YELLOW, COLOR_RED, true, false}},
      {0x09, true, {8 + COLOR_BLUE, COLOR_BLACK, false, false}},
      {0x08, false, {COLOR_BLACK, COLOR_BLACK, true, false}},  // dark grey
      {0x8C, false, {COLOR_RED, COLOR_BLACK, true, true}},      // blinking light red
      {0xF3, true, {COLOR_CYAN, COLOR_WHITE, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.attribute) + (c.sixteen ? " with 16 colours" : " with 8 colours"));
    const platform::CursesStyle style = platform::StyleForAttribute(c.attribute, c.sixteen);
    EXPECT_EQ(style.foreground, c.style.foreground);
    EXPECT_EQ(style.background, c.style.background);
    EXPECT_EQ(style.bold, c.style.bold);
    EXPECT_EQ(style.blink, c.style.blink);
  }
}

// Every combination needs a pair of its own within the pairs set up; grey on black is pair 0.
TEST(NcursesColours, EveryColourCombinationHasItsOwnPair) {
  for (const bool sixteen : {false, true}) {
    SCOPED_TRACE(sixteen ? "16 colours" : "8 colours");
    std::set<short> pairs;
    const short foregrounds = sixteen ? 16 : 8;
    for (short bg = 0; bg < 8; ++bg) {
      for (short fg = 0; fg < foregrounds; ++fg) {
        const short pair = platform::PairForStyle({fg, bg, false, false}, sixteen);
        EXPECT_GE(pair, 0);
        EXPECT_LT(pair, platform::PairsNeeded(sixteen));
        EXPECT_TRUE(pairs.insert(pair).second) << "fg " << fg << " bg " << bg;
      }
    }
    EXPECT_EQ(platform::PairForStyle(platform::StyleForAttribute(0x07, sixteen), sixteen), 0);
  }
}

TEST(NcursesColours, CellsDrawAsGlyphsOrAsciiStandIns) {
  struct Case {
    std::uint8_t ch;
    char32_t unicode;
    char ascii;
  };
  const Case cases[] = {
      {0x00, U' ', ' '},      {'A', U'A', 'A'},       {0x1B, U'\u2190', '?'}, {0xCD, U'\u2550', '='},
      {0xC4, U'\u2500', '-'}, {0xB3, U'\u2502', '|'}, {0xBA, U'\u2551', '|'}, {0xD5, U'\u2552', '+'},
      {0xDB, U'\u2588', '#'}, {0xFF, U'\u00A0', ' '}, {0x82, U'\u00E9', '?'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ch));
    EXPECT_EQ(static_cast<std::uint32_t>(platform::GlyphForCell(c.ch, true)), static_cast<std::uint32_t>(c.unicode));
    EXPECT_EQ(static_cast<std::uint32_t>(platform::GlyphForCell(c.ch, false)), static_cast<std::uint32_t>(c.ascii));
  }
  for (int ch = 0; ch < 256; ++ch) {
    const char32_t glyph = platform::GlyphForCell(static_cast<std::uint8_t>(ch), false);
    EXPECT_TRUE(glyph >= 0x20 && glyph < 0x7F) << "byte " << ch;
  }
}

TEST(NcursesNotice, FitsTheTerminalNamesItsSizeAndTheFix) {
  struct Case {
    int width, height;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {80, 24, {"Vexa needs a terminal of at least 80x25 - this one is 80x24:", "resize the window to at least 80x25"}},
      {60, 20, {"Vexa needs a terminal of at least 80x25 - this one is 60x20:", "resize the window to at least 80x25"}},
      {40, 10,
       {"Vexa needs a terminal of at least 80x25", "- this one is 40x10:", "resize the window to at least 80x25"}},
      {20, 12,
       {"Vexa needs a", "terminal of at least", "80x25 - this one is", "20x12:", "resize the window to", "at least 80x25"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(platform::SmallTerminalNotice(c.width, c.height), c.lines);
  }
  // However narrow, no line is wider than the terminal.
  for (int width = 1; width < 80; ++width) {
    for (const std::string& line : platform::SmallTerminalNotice(width, 5)) {
      EXPECT_LE(line.size(), static_cast<std::size_t>(width)) << line;
      EXPECT_FALSE(line.empty()) << "width " << width;
    }
  }
}

// The grow request goes only to a terminal that is too small, asks for 80x25 at least, and never
// asks a dimension that is already large enough to shrink.
TEST(NcursesTerminalSize, GrowRequestOnlyWhenTooSmallAndNeverToShrink) {
  const struct {
    int width, height;
    const char* request;
  } cases[] = {
      {80, 24, "\x1b[8;25;80t"}, {79, 25, "\x1b[8;25;80t"}, {40, 10, "\x1b[8;25;80t"},
      {120, 24, "\x1b[8;25;120t"}, {79, 40, "\x1b[8;40;80t"}, {80, 25, ""}, {100, 30, ""}, {200, 60, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::GrowRequest(c.width, c.height), c.request) << c.width << "x" << c.height;
  }
}

// The screen is centred on a larger terminal (an odd spare column or row goes to the right or
// the bottom), at the top left on an 80x25 one.
TEST(NcursesTerminalSize, ScreenCentredOnALargerTerminal) {
  const struct {
    int width, height;
    platform::ScreenOrigin origin;
  } cases[] = {
      {80, 25, {0, 0}}, {100, 30, {10, 2}}, {81, 26, {0, 0}}, {82, 27, {1, 1}}, {200, 60, {60, 17}}, {79, 24, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::CentredOrigin(c.width, c.height), c.origin) << c.width << "x" << c.height;
  }
}

// The locale settings that name the C locale, which the terminal then does not load: the first
// set and non-empty one of LC_ALL, LC_CTYPE and LANG decides, as the C library reads them; each
// case's answer is held to the character set the library itself finds for the same settings.
TEST(NcursesTerminalLocale, PlainLocaleAsTheLibraryReadsTheSettings) {
  const struct {
    const char* all;
    const char* ctype;
    const char* lang;
    bool plain;
  } cases[] = {
      {nullptr, nullptr, nullptr, true},  {"C", nullptr, nullptr, true},    {"POSIX", "C.UTF-8", "C.UTF-8", true},
      {"", "", "C", true},                {"", "", "", true},               {"", "POSIX", "C.UTF-8", true},
      {"C.UTF-8", "C", "C", false},       {"", "C.UTF-8", "C", false},      {nullptr, nullptr, "C.UTF-8", false},
      {"c", nullptr, nullptr, false},     {"C ", nullptr, nullptr, false},  {"", "", "en_US.UTF-8", false},
  };
  const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i) {
    if (const char* value = std::getenv(names[i])) saved[i] = value;
  }
  locale_t plainLocale = newlocale(LC_CTYPE_MASK, "C", nullptr);
  ASSERT_NE(plainLocale, nullptr);
  const std::string plainSet = nl_langinfo_l(CODESET, plainLocale);
  for (const auto& c : cases) {
    const std::string what = std::string(c.all ? c.all : "(unset)") + " / " + (c.ctype ? c.ctype : "(unset)") + " / " +
                             (c.lang ? c.lang : "(unset)");
    EXPECT_EQ(platform::NamesPlainLocale(c.all, c.ctype, c.lang), c.plain) << what;
    if (!c.plain) continue;
    const char* const values[] = {c.all, c.ctype, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i] == nullptr) {
        unsetenv(names[i]);
      } else {
        setenv(names[i], values[i], 1);
      }
    }
    locale_t found = newlocale(LC_CTYPE_MASK, "", nullptr);
    ASSERT_NE(found, nullptr) << what;
    EXPECT_EQ(std::string(nl_langinfo_l(CODESET, found)), plainSet) << what;
    freelocale(found);
  }
  freelocale(plainLocale);
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) {
      setenv(names[i], saved[i]->c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

}  // namespace
}  // namespace vexa
