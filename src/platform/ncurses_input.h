// The terminal keyboard: the bytes typed at the terminal read from its file descriptor and
// decoded into PC key pairs with the terminfo entry's key strings and the sequences terminals send.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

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

// The key sequences a terminal sends and the inputs they stand for: TerminalKeySequences()
// first, then every key string of the terminfo entry loaded (cur_term) as its curses key code
// (KEY_UP ...; a key the PC keyboard lacks, such as Shift+Left or F13, as OtherKeyCode(), so that
// it is dropped whole). Bytes listed twice mean what they mean first.
struct KeySequenceTable {
  struct Entry {
    std::string bytes;
    CursesInput input;
  };
  std::vector<Entry> entries;
  // How the front of bytes matches: the longest whole sequence it begins with, the first of
  // those bytes (length 0 when none), and whether more bytes could still make a longer one.
  struct Match {
    std::size_t length = 0;
    CursesInput input;
    bool partial = false;
  };
  Match Find(std::string_view bytes) const;
};
KeySequenceTable KeySequencesOfCurrentTerminal();

// Reads keys from a terminal's input. Input read ahead (the input behind an Escape that was no
// Alt key, the rest of a burst) is kept for the next Read.
class TerminalKeyboard {
 public:
  // What one read gave: a key, no input within the time, a wait cut short by a signal (the
  // caller looks at what the signal asked), or input that is no PC key (unknown keys,
  // characters code page 437 lacks, bytes that make no character).
  enum class Event { Key, Nothing, Interrupted, Dropped };

  // Reads from inputFd (a terminal in raw mode) with the key sequences of the entry loaded (read
  // when the first input comes; the entry must stay loaded); Escape is told apart from the start
  // of a key's sequence within escapeDelayMs.
  void Start(int inputFd, int escapeDelayMs);
  // Waits up to timeoutMs (0: not at all) for input and reads one event; key is set for Key.
  Event Read(int timeoutMs, keys::KeyPress& key);

 private:
  bool Fill(int timeoutMs);
  bool ReadBurst(int timeoutMs);
  bool TakeInput(CursesInput& input);
  void TakeCharacters(bool atEnd);

  int fd_ = -1;
  int escapeDelayMs_ = 0;
  bool interrupted_ = false;  // the last wait was cut short by a signal
  bool haveSequences_ = false;
  KeySequenceTable sequences_;
  std::string bytes_;  // bytes read and not yet decoded
  LocaleDecoder decoder_;
  std::deque<CursesInput> pending_;  // inputs decoded but not yet delivered, oldest first
};

}  // namespace vexa::platform
