// The curses keyboard: input modes, reading with a time limit, and the Escape that begins an
// Alt+letter key.
#include "platform/ncurses_input.h"

#include <curses.h>

namespace vexa::platform {

void CursesKeyboard::Start(int escapeDelayMs) {
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(escapeDelayMs);
}

bool CursesKeyboard::NextInput(int timeoutMs, CursesInput& input) {
  if (!pending_.empty()) {
    input = pending_.front();
    pending_.pop_front();
    return true;
  }
  wtimeout(stdscr, timeoutMs);
  wint_t ch = 0;
  const int result = wget_wch(stdscr, &ch);
  if (result == ERR) return false;
  input = CursesInput{result == KEY_CODE_YES, static_cast<std::uint32_t>(ch)};
  return true;
}

CursesKeyboard::Event CursesKeyboard::Read(int timeoutMs, keys::KeyPress& key) {
  CursesInput input;
  if (!NextInput(timeoutMs, input)) return Event::Nothing;
  if (input.keyCode && input.value == static_cast<std::uint32_t>(KEY_RESIZE)) return Event::Resize;
  if (!input.keyCode && input.value == keys::kEscape) {
    // A terminal sends Alt+letter as Escape and the letter together.
    CursesInput next;
    if (NextInput(0, next)) {
      if (TranslateAltInput(next, key)) return Event::Key;
      pending_.push_front(next);
    }
  }
  return TranslateCursesInput(input, key) ? Event::Key : Event::Dropped;
}

}  // namespace vexa::platform
