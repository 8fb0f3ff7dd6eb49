// What the curses keyboard delivers (wide characters, KEY_* codes, Escape-prefixed letters)
// translated into the PC key pairs of platform/keys.h. Pure functions: no terminal needed.
#pragma once

#include <cstdint>

#include "platform/keys.h"

namespace vexa::platform {

// One input as wget_wch delivers it: a wide character (result OK, keyCode false) or a
// function-key code such as KEY_UP (result KEY_CODE_YES, keyCode true).
struct CursesInput {
  bool keyCode = false;
  std::uint32_t value = 0;
};

// The PC key pair for one input. Printable and control characters are themselves with their
// key's scan code; Enter (CR, LF, KEY_ENTER) is 0Dh, Backspace (BS, DEL, KEY_BACKSPACE) 08h,
// Escape 1Bh; cursor, editing and function keys (and the keypad's corner keys) are character
// 0 with their scan code; a non-ASCII character is its code page 437 byte 80h..FFh with scan
// code 0. Returns false when the input is no PC key: resize and mouse events, unknown key
// codes, NUL, characters code page 437 lacks.
bool TranslateCursesInput(CursesInput input, keys::KeyPress& key);

// The Alt key for an input that arrived together with a preceding Escape: for a letter A..Z
// or a..z, character 0 and the letter's scan code. Returns false for anything else; the
// Escape and the input are then two separate keys.
bool TranslateAltInput(CursesInput input, keys::KeyPress& key);

}  // namespace vexa::platform
