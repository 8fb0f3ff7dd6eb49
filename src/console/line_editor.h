// The one editor of every typed text: a bracketed field of fixed width in the current window,
// edited in place until a terminator key.
#pragma once

#include <cstdint>
#include <string>

#include "console/keyboard.h"

namespace vexa::console {

// Edits text in place in a field of maxLength columns (1..255) whose "[" stands at window
// column `column` of window row row + 1, in the current window and colours, and returns when
// a key with a character that is in terminators is pressed; that key is given in lastKey.
// A text longer than maxLength is cut to it first. Typing first replaces the whole text;
// characters are always inserted (a full field drops its last character); keys that cannot
// act beep. The cursor shape is not changed. On return the rest of the field is blanked and
// the cursor stands in the closing bracket's column.
void EditLine(std::string& text, int maxLength, int column, int row, const KeySet& terminators,
              std::uint8_t& lastKey);

}  // namespace vexa::console
