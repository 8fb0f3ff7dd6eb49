// The keyboard of the curses terminal: sets the input modes of the current curses screen and
// reads what the terminal sends as PC key pairs, with Alt+letter and typed-ahead input kept.
#pragma once

#include <deque>

#include "platform/keys.h"
#include "platform/ncurses_keys.h"

namespace vexa::platform {

// Reads keys from stdscr of the current curses screen. Start it once the screen exists; the
// screen must stay current while the keyboard is used. Input read ahead (the input behind an
// Escape that was no Alt key) is kept for the next Read.
class CursesKeyboard {
 public:
  // What one read gave: a key, no input within the time, a resize of the terminal, or input
  // that is no PC key (unknown key codes, mouse events).
  enum class Event { Key, Nothing, Resize, Dropped };

  // Raw input without echo, keypad decoding, and Escape told apart from the start of a key's
  // sequence within escapeDelayMs.
  void Start(int escapeDelayMs);
  // Waits up to timeoutMs (0: not at all) for input and reads one event; key is set for Key.
  Event Read(int timeoutMs, keys::KeyPress& key);

 private:
  bool NextInput(int timeoutMs, CursesInput& input);

  std::deque<CursesInput> pending_;  // inputs read but not yet delivered, oldest first
};

}  // namespace vexa::platform
