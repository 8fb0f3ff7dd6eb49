// The ncurses terminal: draws the emulated cells by difference in CP437 glyphs and CGA
// colours, reads keys as PC pairs, and restores the terminal on exit and on signals.
#include "platform/ncurses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <ctime>

#include "platform/cp437.h"
#include "platform/screen_writer.h"
#include "platform/termination.h"

namespace vexa::platform {
namespace {

// CGA colour number 0..7 to curses colour number.
constexpr std::array<short, 8> kCgaToCurses{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr int kEscapeDelayMs = 25;
// ReadKey waits in slices of this length, so a request to end is acted on soon even when the
// read itself is restarted after its signal.
constexpr int kWaitSliceMs = 200;
// This many reads in a row that end early without any input mean the terminal is gone (its
// input is at end of file or fails): the program ends as on a hang-up instead of spinning.
constexpr int kDeadInputLimit = 100;
// How long a terminal asked to grow is given to do so, looked at in steps of kGrowStepMs.
constexpr int kGrowWaitMs = 400;
constexpr int kGrowStepMs = 20;

constexpr keys::KeyPress kEscapeKey{keys::kEscape, keys::kScanEscape};

bool gActive = false;  // the terminal is in full-screen mode
ScreenWriter* gWriter = nullptr;  // what the terminal shows, while the program draws it

// Sends bytes to the terminal, all of them, whatever signals come.
void WriteAll(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;  // the terminal is gone
    }
  }
}

// True when the terminal has gone away: its input hung up or failed, so every read would end at
// once. A pty whose other side closed gives no signal at all, only this.
bool InputGone() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// A terminal gone is a hang-up: noted as SIGHUP, then acted on as at any key wait.
bool StopOnHangUp() {
  RequestTermination(SIGHUP);
  return StopKeyWait();
}

// The terminal restore of an end on a request (platform/termination.h): full-screen mode left.
void LeaveFullScreen() {
  if (!gActive) return;
  if (gWriter != nullptr) {
    // Plain colours, and curses told where the cursor is, before it moves it to the last row.
    WriteAll(gWriter->Release());
    mvcur(-1, -1, LINES - 1, 0);
  }
  endwin();
  gActive = false;
}

void SleepMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

// The terminal's size as the kernel knows it; false when it cannot be asked.
bool TerminalSize(int& width, int& height) {
  winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
  width = size.ws_col;
  height = size.ws_row;
  return true;
}

// Asks a terminal smaller than 80x25 to grow, before curses starts, and waits a moment for it;
// a terminal that does not answer the request (or refuses it) stays as it is.
void AskToGrow() {
  int width = 0;
  int height = 0;
  if (!TerminalSize(width, height)) return;
  const std::string request = GrowRequest(width, height);
  if (request.empty()) return;
  if (write(STDOUT_FILENO, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return;
  for (int waited = 0; waited < kGrowWaitMs; waited += kGrowStepMs) {
    SleepMilliseconds(kGrowStepMs);
    if (TerminalSize(width, height) && GrowRequest(width, height).empty()) return;
  }
}

}  // namespace

CursesStyle StyleForAttribute(std::uint8_t attribute, bool sixteenColours) {
  const int foreground = attribute & 0x0F;
  CursesStyle style;
  style.background = kCgaToCurses[static_cast<std::size_t>((attribute >> 4) & 0x07)];
  style.blink = (attribute & 0x80) != 0;
  style.foreground = kCgaToCurses[static_cast<std::size_t>(foreground & 0x07)];
  if (foreground >= 8) {
    if (sixteenColours) {
      style.foreground = static_cast<short>(style.foreground + 8);
    } else {
      style.bold = true;
    }
  }
  return style;
}

short PairForStyle(const CursesStyle& style, bool sixteenColours) {
  const int pair = style.background * (sixteenColours ? 16 : 8) + style.foreground;
  if (pair == COLOR_WHITE) return 0;  // light grey on black is the default pair
  if (pair == 0) return COLOR_WHITE;  // and black on black takes its number
  return static_cast<short>(pair);
}

int PairsNeeded(bool sixteenColours) { return 8 * (sixteenColours ? 16 : 8); }

char32_t GlyphForCell(std::uint8_t ch, bool unicode) {
  const char32_t glyph = Cp437ToUnicode(ch);
  if (unicode || (glyph >= 0x20 && glyph < 0x7F)) return glyph;
  switch (glyph) {
    case 0x00A0: return U' ';
    case 0x2500: return U'-';
    case 0x2550: return U'=';
    case 0x2502:
    case 0x2551: return U'|';
    default: break;
  }
  if (glyph >= 0x2500 && glyph <= 0x257F) return U'+';
  if ((glyph >= 0x2580 && glyph <= 0x259F) || glyph == 0x25A0) return U'#';
  return U'?';
}

std::vector<std::string> SmallTerminalNotice(int width, int height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::size_t limit = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  for (const std::string& sentence :
       {"Vexa needs a terminal of at least 80x25 - this one is " + size + ":",
        std::string("resize the window to at least 80x25")}) {
    // Words wrapped to the width; a word longer than a line is cut.
    std::string line;
    std::size_t start = 0;
    while (start < sentence.size()) {
      std::size_t end = sentence.find(' ', start);
      if (end == std::string::npos) end = sentence.size();
      const std::string word = sentence.substr(start, end - start).substr(0, limit);
      if (!line.empty() && line.size() + 1 + word.size() > limit) {
        lines.push_back(line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
      start = end + 1;
    }
    lines.push_back(line);
  }
  return lines;
}

std::string GrowRequest(int width, int height) {
  if (width >= kScreenColumns && height >= kScreenRows) return {};
  return "\x1b[8;" + std::to_string(std::max(height, kScreenRows)) + ";" +
         std::to_string(std::max(width, kScreenColumns)) + "t";
}

ScreenOrigin CentredOrigin(int width, int height) {
  return {std::max(0, (width - kScreenColumns) / 2), std::max(0, (height - kScreenRows) / 2)};
}

NcursesTerminal::NcursesTerminal(bool colours) {
  if (gActive || isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return;
  std::setlocale(LC_CTYPE, "");
  unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  AskToGrow();
  // Before newterm, so that curses leaves the ending signals to us.
  CatchEndingSignals();
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    ReleaseEndingSignals();
    return;
  }
  screen_ = screen;
  gActive = true;
  InstallTerminalRestore(LeaveFullScreen);
  started_ = true;
  keyboard_.Start(kEscapeDelayMs);
  if (colours && has_colors() && start_color() == OK && COLOR_PAIRS >= PairsNeeded(false)) {
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    colours_ = true;
    sixteenColours_ = COLORS >= 16 && COLOR_PAIRS >= PairsNeeded(true);
  }
  tooSmall_ = LINES < kScreenRows || COLS < kScreenColumns;
  origin_ = CentredOrigin(COLS, LINES);
  // Curses clears the terminal once and sends its start-up modes; the cells are ours from here.
  wrefresh(stdscr);
  TerminalStrings strings = StringsOfCurrentTerminal();
  termios modes {};
  strings.lineFeedKeepsColumn =
      tcgetattr(STDOUT_FILENO, &modes) == 0 && ((modes.c_oflag & OPOST) == 0 || (modes.c_oflag & ONLCR) == 0);
  writer_ = std::make_unique<ScreenWriter>(std::move(strings), DrawingMode{colours_, sixteenColours_, unicode_});
  writer_->SetGeometry(origin_.column, origin_.row, COLS, LINES);
  writer_->Cleared();
  gWriter = writer_.get();
}

NcursesTerminal::~NcursesTerminal() {
  if (!started_) return;
  InstallTerminalRestore(nullptr);
  LeaveFullScreen();
  gWriter = nullptr;
  delscreen(static_cast<SCREEN*>(screen_));
  ReleaseEndingSignals();
}

void NcursesTerminal::Present(const ScreenImage& cells, const CursorState& cursor) {
  if (!started_) return;
  latest_ = cells;
  cursor_ = cursor;
  haveImage_ = true;
  if (tooSmall_) {
    DrawNotice();
    return;
  }
  DrawCells(false);
  PlaceCursor();
}

void NcursesTerminal::DrawCells(bool all) {
  if (all) writer_->Forget();
  WriteAll(writer_->Update(latest_, cursor_));
  drawnValid_ = true;
}

void NcursesTerminal::PlaceCursor() {
  const int mode = cursor_.visible ? (cursor_.block ? 2 : 1) : 0;
  if (mode != cursorMode_) {
    if (curs_set(mode) == ERR && mode == 2) curs_set(1);
    cursorMode_ = mode;
  }
}

// Curses draws the notice; the terminal is first left in its plain colours, and the whole of it
// repainted when the program's cells were on it.
void NcursesTerminal::DrawNotice() {
  if (drawnValid_) {
    WriteAll(writer_->Release());
    clearok(stdscr, TRUE);
    drawnValid_ = false;
  }
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  const std::vector<std::string> lines = SmallTerminalNotice(COLS, LINES);
  const int top = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int left = std::max(0, (COLS - static_cast<int>(lines[i].size())) / 2);
    mvwaddstr(stdscr, top + static_cast<int>(i), left, lines[i].c_str());
  }
  curs_set(0);
  cursorMode_ = 0;
  wrefresh(stdscr);
}

void NcursesTerminal::HandleResize() {
  tooSmall_ = LINES < kScreenRows || COLS < kScreenColumns;
  origin_ = CentredOrigin(COLS, LINES);
  if (tooSmall_) {
    DrawNotice();
    return;
  }
  // Curses clears the whole terminal, whatever it showed before; then the cells are drawn anew.
  WriteAll(writer_->Release());
  werase(stdscr);
  clearok(stdscr, TRUE);
  wrefresh(stdscr);
  writer_->SetGeometry(origin_.column, origin_.row, COLS, LINES);
  writer_->Cleared();
  if (haveImage_) DrawCells(false);
  PlaceCursor();
}

NcursesTerminal::Poll NcursesTerminal::PollKey(int timeoutMs, keys::KeyPress& key) {
  switch (keyboard_.Read(timeoutMs, key)) {
    case CursesKeyboard::Event::Nothing: return Poll::Nothing;
    case CursesKeyboard::Event::Resize: HandleResize(); return Poll::Dropped;
    case CursesKeyboard::Event::Dropped: return Poll::Dropped;
    case CursesKeyboard::Event::Key: break;
  }
  return tooSmall_ ? Poll::Dropped : Poll::Key;
}

bool NcursesTerminal::KeyWaiting() {
  if (!started_ || StopKeyWait()) return false;
  // Input that is no key (a bad byte, a resize) does not hide a key typed after it.
  Poll poll = Poll::Dropped;
  while (!haveKey_ && poll == Poll::Dropped) {
    poll = PollKey(0, key_);
    haveKey_ = poll == Poll::Key;
  }
  if (!haveKey_ && InputGone()) StopOnHangUp();
  return haveKey_;
}

keys::KeyPress NcursesTerminal::ReadKey() {
  if (!started_ || StopKeyWait()) return kEscapeKey;
  if (haveKey_) {
    haveKey_ = false;
    return key_;
  }
  keys::KeyPress key;
  int earlyEnds = 0;
  for (;;) {
    const auto start = std::chrono::steady_clock::now();
    const Poll poll = PollKey(kWaitSliceMs, key);
    if (poll == Poll::Key) return key;
    if (StopKeyWait()) return kEscapeKey;
    const bool early = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kWaitSliceMs / 2);
    earlyEnds = (poll == Poll::Nothing && early) ? earlyEnds + 1 : 0;
    if ((earlyEnds >= kDeadInputLimit || (poll == Poll::Nothing && InputGone())) && StopOnHangUp()) return kEscapeKey;
  }
}

void NcursesTerminal::Sound(int /*hertz*/) {
  if (!started_) return;
  beep();
}

void NcursesTerminal::Silence() {}

void NcursesTerminal::Pause(int milliseconds) {
  SleepMilliseconds(milliseconds);
}

}  // namespace vexa::platform
