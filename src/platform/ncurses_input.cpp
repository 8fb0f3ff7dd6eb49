// The curses keyboard: input modes, the terminals' key sequences taught to curses, bytes
// decoded by the locale without letting a bad one swallow the rest, and the Alt+letter Escape.
#include "platform/ncurses_input.h"

#include <curses.h>

#include <cwchar>

namespace vexa::platform {

bool LocaleDecoder::Next(bool atEnd, char32_t& ch) {
  while (!bytes_.empty()) {
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t used = std::mbrtowc(&wide, bytes_.data(), bytes_.size(), &state);
    if (used == static_cast<std::size_t>(-2) && !atEnd) return false;
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      bytes_.erase(0, 1);  // no character starts here: drop this byte, decode the rest
      continue;
    }
    bytes_.erase(0, used == 0 ? 1 : used);  // 0: the NUL character
    ch = static_cast<char32_t>(wide);
    return true;
  }
  return false;
}

void CursesKeyboard::Start(int escapeDelayMs) {
  escapeDelayMs_ = escapeDelayMs;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(escapeDelayMs);
  // After keypad(), which loads the entry's keys: these replace the entry's meaning of the
  // same bytes.
  const auto sequences = TerminalKeySequences();
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    const std::string bytes(sequences[i].bytes);
    define_key(bytes.c_str(), SequenceKeyCode(i));
  }
}

void CursesKeyboard::TakeCharacters(bool atEnd) {
  char32_t ch = 0;
  while (decoder_.Next(atEnd, ch)) pending_.push_back(CursesInput{false, static_cast<std::uint32_t>(ch)});
}

// Reads what the terminal sent: one key code or byte, and while a character is begun, the
// rest of it, which comes in the same burst. False when nothing came within the time. Bytes
// are read one by one (wgetch, not wget_wch) because wget_wch, given a byte that begins no
// character, goes on reading and throws away everything typed after it.
bool CursesKeyboard::ReadBurst(int timeoutMs) {
  int wait = timeoutMs;
  for (bool read = false;; read = true) {
    wtimeout(stdscr, wait);
    const int ch = wgetch(stdscr);
    if (ch == ERR) {
      TakeCharacters(true);
      return read;
    }
    if (ch >= KEY_MIN) {
      TakeCharacters(true);
      pending_.push_back(CursesInput{true, static_cast<std::uint32_t>(ch)});
      return true;
    }
    decoder_.Push(static_cast<unsigned char>(ch));
    TakeCharacters(false);
    if (!decoder_.Holding()) return true;
    wait = escapeDelayMs_;
  }
}

bool CursesKeyboard::TakeInput(CursesInput& input) {
  if (pending_.empty()) return false;
  input = pending_.front();
  pending_.pop_front();
  return true;
}

CursesKeyboard::Event CursesKeyboard::Read(int timeoutMs, keys::KeyPress& key) {
  if (pending_.empty() && !ReadBurst(timeoutMs)) return Event::Nothing;
  CursesInput input;
  if (!TakeInput(input)) return Event::Dropped;  // bytes that made no character
  if (input.keyCode && input.value == static_cast<std::uint32_t>(KEY_RESIZE)) return Event::Resize;
  if (!input.keyCode && input.value == keys::kEscape) {
    // A terminal sends Alt+letter as Escape and the letter together.
    if (pending_.empty()) ReadBurst(0);
    CursesInput next;
    if (TakeInput(next)) {
      if (TranslateAltInput(next, key)) return Event::Key;
      pending_.push_front(next);
    }
  }
  return TranslateCursesInput(input, key) ? Event::Key : Event::Dropped;
}

}  // namespace vexa::platform
