// Fixed-width text operations on code-page-437 byte strings: repeat, centre, pad, trim and
// upper-case. Every result is cut to the maximum its operation states.
#pragma once

#include <string>
#include <string_view>

#include "platform/letter_case.h"

namespace vexa::console {

// The longest text a screen line holds, and the longest text variable of the program.
constexpr int kMaxLineText = 80;
constexpr int kMaxText = 255;

// The character repeated count times; a negative count gives the empty text. At most 80.
std::string RepeatChar(char ch, int count);

// When the text is shorter than width, (width - length) div 2 spaces go in front of it;
// otherwise it is returned unchanged. At most 80 characters.
std::string CenterText(std::string_view text, int width);

// Exactly n characters (n cut to 0..255): the first n of the text, or the text followed by
// copies of fill.
std::string PadRight(std::string_view text, int n, char fill);

// The text without its leading and trailing occurrences of ch.
std::string TrimChar(std::string_view text, char ch);

// Letters a-z become A-Z; every other byte stays, code-page-437 letters above 7Fh included
// (the platform's one rule, for a character or a text).
using platform::UpperCase;

}  // namespace vexa::console
