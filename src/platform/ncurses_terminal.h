// The terminal of the program: the emulated 80x25 screen shown in CP437 glyphs and CGA colours
// through the terminfo entry, keys read as PC key pairs, the terminal restored on exit and signals.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/ncurses_input.h"
#include "platform/screen_writer.h"
#include "platform/terminal.h"

namespace vexa::platform {

// How one attribute byte is drawn: curses colour numbers and the video attributes.
struct CursesStyle {
  short foreground = 7;
  short background = 0;
  bool bold = false;   // bright foreground on a terminal of 8 colours
  bool blink = false;  // attribute bit 7: the PC text mode runs with blinking on
  friend bool operator==(const CursesStyle&, const CursesStyle&) = default;
};

// The style of an attribute byte (background * 16 + foreground, bit 7 blink). CGA colour
// numbers become curses ones (1 blue -> 4, 3 cyan -> 6, 4 red -> 1, 6 brown -> 3; 0, 2, 5, 7
// stay); a foreground of 8..15 is colour 8..15 when sixteenColours, else its base colour in bold.
CursesStyle StyleForAttribute(std::uint8_t attribute, bool sixteenColours);

// The colour pair drawing a style: each foreground/background combination has its own pair,
// numbered below PairsNeeded; light grey on black is pair 0, the terminal's default pair.
short PairForStyle(const CursesStyle& style, bool sixteenColours);
int PairsNeeded(bool sixteenColours);

// The character drawn for a screen byte: its code page 437 glyph when the terminal speaks
// UTF-8, else a printable ASCII stand-in (lines as - = |, box corners +, blocks #, other ?).
char32_t GlyphForCell(std::uint8_t ch, bool unicode);

// The lines of the notice shown while the terminal is smaller than 80x25: its size and the fix,
// "resize the window to at least 80x25", words wrapped to lines of at most width characters.
std::vector<std::string> SmallTerminalNotice(int width, int height);

// The window request that xterm-compatible terminals honour, CSI 8 ; rows ; columns t, asking a
// terminal smaller than 80x25 to grow to at least that (a dimension already large enough is
// kept, never shrunk); "" when the terminal is large enough.
std::string GrowRequest(int width, int height);

// True when the locale settings (the values of LC_ALL, LC_CTYPE and LANG, null when unset) name
// the C locale for character types, the first set and non-empty one being "C" or "POSIX", or none
// set: the one the program starts in, so that the terminal need not load any locale.
bool NamesPlainLocale(const char* all, const char* ctype, const char* lang);

// Where the 80x25 screen starts on a terminal of this size (0-based column and row): centred on
// a larger one, at the top left otherwise.
struct ScreenOrigin {
  int column = 0;
  int row = 0;
  friend bool operator==(const ScreenOrigin&, const ScreenOrigin&) = default;
};
ScreenOrigin CentredOrigin(int width, int height);

// The bytes that set the terminal's modes, from its terminfo entry; each string is sent once.
struct ModeBytes {
  std::string enter;  // full-screen mode: the alternate screen, the whole screen scrolling, plain
                      // text, no insert mode, wrapping at the margin, the keypad sending its keys
  std::string clear;  // the plain colours (light grey on black with colours), then the clear
  std::string bottom;  // the cursor to the start of the last row
  std::string leave;   // the normal screen, the keypad left, the cursor on the last row
  std::string cup;    // the cursor address template
  std::array<std::string, 3> cursor;  // cursor invisible, normal, very visible ("" unknown)
  std::string beep;
};

// The mode bytes of the entry loaded (platform/terminfo.h) for a terminal of this many rows;
// `strings` are its strings (StringsOfCurrentTerminal), colours whether colours are drawn.
ModeBytes ModesOfCurrentTerminal(const TerminalStrings& strings, bool colours, int rows);

// The terminal of the program, driven through its terminfo entry (the one the start-up check
// loaded, else the one TERM names) with the tty's own modes; no curses screen. Only one may
// exist at a time. Construct it before the console is used (it switches the terminal to
// full-screen mode) and keep it alive until the program ends: its destructor restores the
// terminal. A terminal smaller than 80x25 is first asked to
// grow (GrowRequest) and given a moment to do so; the notice shows only while it stays too
// small. On a larger terminal the screen is drawn centred. Without `colours` (NO_COLOR) no
// colour is sent: bright text is bold and a light background reverse video. It catches the
// ending signals while it runs (platform/termination.h) and acts on a request at the next key
// wait (ReadKey, KeyWaiting; a blocked ReadKey notices within a fraction of a second), or held
// work acts on it at its end: the hook runs, the terminal is restored, the exit status is 128 +
// the signal. Input at its end or failing (the terminal gone) is a request as SIGHUP. The
// keyboard is in raw mode, so Ctrl+C is the key 3, not SIGINT, and Ctrl+Z the key 1Ah; a SIGTSTP
// from outside stops the program with the terminal given back, and once continued the whole
// screen is drawn again at the next key wait.
class NcursesTerminal : public Terminal {
 public:
  explicit NcursesTerminal(bool colours = true);
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  // False when the terminal could not be set up (no usable TERM, not a terminal, or another
  // NcursesTerminal exists); the program should then say so on stderr and stop. Every other
  // call is harmless on a terminal that did not start (ReadKey gives Escape).
  bool Started() const { return started_; }

  // Draws the cells that changed since the last Present, then places and shapes the cursor.
  void Present(const ScreenImage& cells, const CursorState& cursor) override;
  // Non-blocking: reads at most one key ahead and keeps it for ReadKey.
  bool KeyWaiting() override;
  // Blocks until a key arrives. While the terminal is too small, only resizes are handled.
  keys::KeyPress ReadKey() override;
  // Rings the terminal bell once per tone; there is no tone to stop.
  void Sound(int hertz) override;
  void Silence() override;
  // Sleeps; the terminal is up to date since the last Present.
  void Pause(int milliseconds) override;

 private:
  // What one poll of the keyboard gave: a key, no input at all, or input that is no key
  // (a resize, an unknown key, anything typed while the terminal is too small).
  enum class Poll { Key, Nothing, Dropped };
  Poll PollKey(int timeoutMs, keys::KeyPress& key);
  void HandleResize();
  void DrawNotice();
  void DrawCells(bool all);
  void PlaceCursor(std::string& out);

  bool started_ = false;
  bool unicode_ = true;
  bool colours_ = false;
  bool sixteenColours_ = false;
  bool tooSmall_ = false;
  ScreenOrigin origin_;      // where the screen's top-left cell is on the terminal
  bool haveImage_ = false;   // latest_ holds a presented screen
  bool drawnValid_ = false;  // the writer's cells are on the terminal (no notice drawn since)
  int cursorMode_ = -1;      // last cursor shape set (0 invisible, 1 normal, 2 very visible)
  int columns_ = kScreenColumns;  // the terminal's size
  int rows_ = kScreenRows;
  ScreenImage latest_{};
  std::unique_ptr<ScreenWriter> writer_;  // the cells on the terminal and their update
  CursorState cursor_;
  TerminalKeyboard keyboard_;
  bool haveKey_ = false;  // a key read by KeyWaiting
  keys::KeyPress key_;
};

}  // namespace vexa::platform
