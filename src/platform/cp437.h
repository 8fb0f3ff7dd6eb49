// Code page 437 as the PC text screen draws it: the one table from a screen byte to its
// Unicode glyph, with UTF-8 encoding and the way back for characters the user types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::platform {

// The glyph the PC screen shows for a character byte: 00h is a blank, 01h..1Fh and 7Fh are
// the pictures (☺ ... ►, ⌂), 80h..FFh the accented letters, box pieces and symbols (FFh is
// a no-break space). Never a control code point.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The glyph of a byte encoded as UTF-8 (1 to 3 bytes).
std::string Cp437ToUtf8(std::uint8_t byte);

// The byte 80h..FFh whose glyph is the code point, for non-ASCII characters typed by the
// user; false when code page 437 has no such character. ASCII and the picture glyphs of
// 01h..1Fh and 7Fh are not looked up: typed ASCII is its own byte, and a typed ☺ must not
// become the control character 01h.
bool UnicodeToCp437High(char32_t codePoint, std::uint8_t& byte);

// A host's UTF-8 text (a file name as the file system gave it) as code-page-437 bytes, so that
// it can be shown and matched like the program's own text: ASCII stays, a character code page
// 437 has becomes its byte, and a control character, one it lacks or a byte that is no UTF-8
// becomes "_".
std::string Utf8ToCp437(std::string_view text);

}  // namespace vexa::platform
