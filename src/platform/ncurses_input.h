// The keyboard of the curses terminal: sets the input modes of the current curses screen and
// reads what the terminal sends as PC key pairs, with Alt+letter and typed-ahead input kept.
#pragma once

#include <deque>
#include <string>

#include "platform/keys.h"
#include "platform/ncurses_keys.h"

namespace vexa::platform {

// The bytes typed at the terminal turned into wide characters of the locale (LC_CTYPE of the
// calling thread). A byte that begins no character of the locale, or a character cut short,
// is dropped alone, and the bytes after it are decoded afresh, so it never takes later keys
// with it. In the C locale every byte from 80h up is such a byte.
class LocaleDecoder {
 public:
  void Push(unsigned char byte) { bytes_.push_back(static_cast<char>(byte)); }
  // The next whole character from the bytes pushed. Without atEnd a character begun but not
  // complete is kept for the bytes still to come; with atEnd (no more bytes now) it is dropped.
  bool Next(bool atEnd, char32_t& ch);
  // True while bytes are held for a character not yet complete.
  bool Holding() const { return !bytes_.empty(); }

 private:
  std::string bytes_;
};

// Reads keys from stdscr of the current curses screen. Start it once the screen exists; the
// screen must stay current while the keyboard is used. Input read ahead (the input behind an
// Escape that was no Alt key, the rest of a burst) is kept for the next Read.
class CursesKeyboard {
 public:
  // What one read gave: a key, no input within the time, a resize of the terminal, or input
  // that is no PC key (unknown key codes, mouse events, characters code page 437 lacks,
  // bytes that make no character).
  enum class Event { Key, Nothing, Resize, Dropped };

  // Raw input without echo, keypad decoding with the sequences of TerminalKeySequences()
  // added, and Escape told apart from the start of a key's sequence within escapeDelayMs.
  void Start(int escapeDelayMs);
  // Waits up to timeoutMs (0: not at all) for input and reads one event; key is set for Key.
  Event Read(int timeoutMs, keys::KeyPress& key);

 private:
  bool ReadBurst(int timeoutMs);
  bool TakeInput(CursesInput& input);
  void TakeCharacters(bool atEnd);

  int escapeDelayMs_ = 0;
  LocaleDecoder decoder_;
  std::deque<CursesInput> pending_;  // inputs read but not yet delivered, oldest first
};

}  // namespace vexa::platform
