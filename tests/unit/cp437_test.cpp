// The code page 437 glyph table: the glyphs that screens rely on, that every byte draws as a
// printable character, UTF-8 encoding, and the way back for typed characters.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/cp437.h"

namespace vexa {
namespace {

using platform::Cp437ToUnicode;

std::string Hex(int byte) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", byte);
  return text;
}

TEST(Cp437Table, GlyphsTheScreensDependOn) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x10, U'\u25BA'}, {0x1B, U'\u2190'}, {0x20, U' '},
      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xB3, U'\u2502'},
      {0xBA, U'\u2551'}, {0xC4, U'\u2500'}, {0xCD, U'\u2550'}, {0xD5, U'\u2552'}, {0xB8, U'\u2555'},
      {0xD4, U'\u2558'}, {0xBE, U'\u255B'}, {0xC9, U'\u2554'}, {0xBC, U'\u255D'}, {0xDB, U'\u2588'},
      {0xE1, U'\u00DF'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.byte));
    EXPECT_EQ(static_cast<std::uint32_t>(Cp437ToUnicode(c.byte)), static_cast<std::uint32_t>(c.glyph));
  }
}

// No byte may reach a terminal as a control code, and no two bytes but 00h and 20h share a
// glyph (a shared one would mean a slipped row in the table).
TEST(Cp437Table, EveryByteIsAPrintableGlyphOfItsOwn) {
  std::map<char32_t, int> owner;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(Hex(byte));
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_GE(glyph, 0x20u);
    EXPECT_NE(glyph, 0x7Fu);
    EXPECT_FALSE(glyph >= 0x80 && glyph < 0xA0) << "C1 control";
    EXPECT_LT(glyph, 0x10000u);
    const auto [it, fresh] = owner.emplace(glyph, byte);
    if (!fresh) {
      EXPECT_TRUE(it->second == 0x00 && byte == 0x20) << "shared with " << Hex(it->second);
    }
  }
}

TEST(Cp437Table, EncodesGlyphsAsUtf8) {
  struct Case {
    std::uint8_t byte;
    std::string utf8;
  };
  const Case cases[] = {
      {0x00, " "}, {0x41, "A"}, {0xE1, "\xC3\x9F"}, {0xFF, "\xC2\xA0"}, {0x81, "\xC3\xBC"},
      {0xCD, "\xE2\x95\x90"}, {0xD5, "\xE2\x95\x92"}, {0x01, "\xE2\x98\xBA"}, {0x7F, "\xE2\x8C\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.byte));
    EXPECT_EQ(platform::Cp437ToUtf8(c.byte), c.utf8);
  }
}

TEST(Cp437Table, TypedCharactersFindTheirHighByte) {
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    SCOPED_TRACE(Hex(byte));
    std::uint8_t found = 0;
    ASSERT_TRUE(platform::UnicodeToCp437High(Cp437ToUnicode(static_cast<std::uint8_t>(byte)), found));
    EXPECT_EQ(found, byte);
  }
  // ASCII, the pictures of the control bytes and characters the code page lacks have none.
  for (const char32_t cp : {U'A', U' ', U'\u263A', U'\u2302', U'\u20AC', U'\u0085', U'\U0001F600'}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(cp));
    std::uint8_t found = 0;
    EXPECT_FALSE(platform::UnicodeToCp437High(cp, found));
  }
}

// Host names in UTF-8 become the bytes the screen draws them with; what the code page lacks, a
// control character and a malformed sequence each become one "_", and nothing is swallowed.
TEST(Cp437Table, HostTextBecomesCodePageBytes) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string cp437;
  };
  const Case cases[] = {
      {"ASCII", "Letter to Grandma.docx", "Letter to Grandma.docx"},
      {"accented letters", "Caf\xC3\xA9 M\xC3\xBCsli", "Caf\x82 M\x81sli"},
      {"a box piece and a Greek letter", "\xE2\x94\x82\xCE\xB1", "\xB3\xE0"},
      {"a character the code page lacks", "\xE2\x82\xAC 5", "_ 5"},
      {"four bytes", "a\xF0\x9F\x98\x80" "b", "a_b"},
      {"control characters", "a\tb\x1b[2J\x7f", "a_b_[2J_"},
      {"a stray continuation byte", "a\x80" "b", "a_b"},
      {"a cut sequence at the end", "ab\xC3", "ab_"},
      {"a cut sequence before ASCII", "\xE2\x82" "x", "__x"},
      {"an overlong form", "\xC0\xAF", "__"},
      {"a surrogate", "\xED\xA0\x80", "___"},
      {"Latin-1 bytes", "caf\xE9", "caf_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::Utf8ToCp437(c.utf8), c.cp437);
  }
}

}  // namespace
}  // namespace vexa
