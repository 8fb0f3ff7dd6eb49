// What the curses keyboard delivers (wide characters, KEY_* codes, Escape-prefixed letters)
// translated into the PC key pairs of platform/keys.h, and the key sequences terminals send
// that curses is taught on top of the terminfo entry. Pure functions: no terminal needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/keys.h"

namespace vexa::platform {

// One input of the curses keyboard: a wide character of the locale (keyCode false) or a
// function-key code such as KEY_UP or SequenceKeyCode(i) (keyCode true).
struct CursesInput {
  bool keyCode = false;
  std::uint32_t value = 0;
};

// A key as terminals send it, whatever their terminfo entry says: the bytes and the PC key
// they stand for; a key of {0, 0} is a key the PC keyboard reports as nothing (keypad 5).
struct KeySequence {
  std::string_view bytes;
  keys::KeyPress key;
};

// The sequences of the cursor, editing and function keys of VT100, VT220, xterm, rxvt, the
// linux console, screen and tmux, and of the keypad in application mode, which are keys of
// the PC keypad with Num Lock off (ESC O s, keypad 3, is PgDn). Taught to curses over the
// entry's own meaning for the same bytes, so a key means the same under every entry.
std::span<const KeySequence> TerminalKeySequences();

// The curses key code that stands for TerminalKeySequences()[index]: private codes above
// every code curses gives out itself.
int SequenceKeyCode(std::size_t index);

// The key capabilities of terminfo that are keys of the PC keyboard and their curses key codes
// ("kcuu1" is KEY_UP), as TranslateCursesInput knows them.
struct KeyCapability {
  const char* name;
  int code;
};
std::span<const KeyCapability> PcKeyCapabilities();
// The code of every other key capability (Shift+Left, F13, the mouse ...): one that
// TranslateCursesInput refuses, so such a key is dropped whole.
int OtherKeyCode();

// The PC key pair for one input. Printable and control characters are themselves with their
// key's scan code; Enter (CR, LF, KEY_ENTER) is 0Dh, Backspace (BS, DEL, KEY_BACKSPACE) 08h,
// Escape 1Bh; cursor, editing and function keys (and the keypad's corner keys) are character
// 0 with their scan code; a SequenceKeyCode is its sequence's key; a non-ASCII character is
// its code page 437 byte 80h..FFh with scan code 0. Returns false when the input is no PC key:
// resize and mouse events, unknown key codes, NUL, characters code page 437 lacks.
bool TranslateCursesInput(CursesInput input, keys::KeyPress& key);

// The Alt key for an input that arrived together with a preceding Escape: for a letter A..Z
// or a..z, character 0 and the letter's scan code. Returns false for anything else; the
// Escape and the input are then two separate keys.
bool TranslateAltInput(CursesInput input, keys::KeyPress& key);

}  // namespace vexa::platform
