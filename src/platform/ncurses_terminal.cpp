// The program's terminal: draws the emulated cells by difference in CP437 glyphs and CGA colours
// through the terminfo entry, reads keys as PC pairs, and restores the terminal on exit and signals.
#include "platform/ncurses_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/cp437.h"
#include "platform/screen_writer.h"
#include "platform/termination.h"
#include "platform/terminfo.h"

// Last: curses defines short macros of its own; only its colour numbers are used here.
#include <curses.h>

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
termios gSavedModes{};  // the terminal's modes before full-screen mode
ModeBytes gModes;
int gCursorMode = -1;  // the cursor's shape as last set (0, 1, 2), -1 not set
volatile std::sig_atomic_t gResized = 0;  // SIGWINCH came and was not yet acted on
struct sigaction gPreviousResize {};
// Job control (SIGTSTP from outside: in raw mode Ctrl+Z is a key): the bytes that leave and
// re-enter full-screen mode, kept ready because the handler may not build them, and the modes.
std::string gSuspendBytes;
std::string gResumeBytes;
termios gRawModes{};
volatile std::sig_atomic_t gResumed = 0;  // continued after a stop: the screen is to be drawn anew
struct sigaction gPreviousStop {};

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

// Raw input without echo, CR and LF as typed, Ctrl+C, Ctrl+Z and Ctrl+S as keys, and output
// without NL to CR NL: a byte at a time, as soon as it is typed.
termios RawModes(termios modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
  modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  modes.c_lflag |= NOFLSH;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

void NoteResize(int) { gResized = 1; }

// Notes each SIGWINCH; the key wait acts on it. Waits return early, other calls are restarted.
void CatchResizes() {
  struct sigaction action {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &gPreviousResize);
}

void ReleaseResizes() { sigaction(SIGWINCH, &gPreviousResize, nullptr); }

// Writes bytes from a signal handler: no allocation, errors ignored.
void WriteFromHandler(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
}

// SIGTSTP: the terminal restored as at the end, the process stopped; once continued, full-screen
// mode again, and the next key wait draws the whole screen anew.
void StopAndResume(int) {
  const int savedErrno = errno;
  const bool active = gActive;
  if (active) {
    WriteFromHandler(gSuspendBytes);
    tcsetattr(STDOUT_FILENO, TCSADRAIN, &gSavedModes);
  }
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  kill(getpid(), SIGTSTP);  // stops here until SIGCONT
  struct sigaction action {};
  action.sa_handler = StopAndResume;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
  if (active) {
    tcsetattr(STDOUT_FILENO, TCSADRAIN, &gRawModes);
    WriteFromHandler(gResumeBytes);
    gResumed = 1;
  }
  errno = savedErrno;
}

// Catches SIGTSTP unless whoever started the program ignored it (no job control).
void CatchStops() {
  struct sigaction action {};
  action.sa_handler = StopAndResume;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, nullptr, &gPreviousStop);
  if (gPreviousStop.sa_handler != SIG_IGN) sigaction(SIGTSTP, &action, nullptr);
}

void ReleaseStops() { sigaction(SIGTSTP, &gPreviousStop, nullptr); }

bool TakeResume() {
  if (gResumed == 0) return false;
  gResumed = 0;
  return true;
}

bool TakeResize() {
  if (gResized == 0) return false;
  gResized = 0;
  return true;
}

// Adds the bytes that set the cursor's shape (0 invisible, 1 normal, 2 very visible) to out;
// false when the terminal has no string for it.
bool SetCursorMode(int mode, std::string& out) {
  const std::string& bytes = gModes.cursor[static_cast<std::size_t>(mode)];
  if (bytes.empty()) return false;
  out += bytes;
  gCursorMode = mode;
  return true;
}

// The terminal restore of an end, on a request (platform/termination.h) or at the program's end:
// plain colours, the cursor on the last row and normal, the normal screen, the modes as they were.
void LeaveFullScreen() {
  if (!gActive) return;
  std::string out = gWriter != nullptr ? gWriter->Release() : std::string();
  out += gModes.bottom;
  if (gCursorMode != -1 && gCursorMode != 1) out += gModes.cursor[1];
  WriteAll(out + gModes.leave);
  tcsetattr(STDOUT_FILENO, TCSADRAIN, &gSavedModes);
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

// Asks a terminal smaller than 80x25 to grow, before full-screen mode, and waits a moment for it;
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

ModeBytes ModesOfCurrentTerminal(const TerminalStrings& strings, bool colours, int rows) {
  ModeBytes modes;
  const bool wraps = TerminfoFlag("am");
  modes.enter = TerminfoString("enacs") + TerminfoString("smcup") + FormatTerminfo(TerminfoString("csr"), 0, rows - 1) +
                strings.sgr0 + TerminfoString("rmir") + (wraps ? TerminfoString("smam") : std::string()) + TerminfoString("smkx");
  if (colours) modes.clear = strings.op + FormatTerminfo(strings.setaf, COLOR_WHITE, 0) + FormatTerminfo(strings.setab, COLOR_BLACK, 0);
  modes.clear += TerminfoString("clear");
  modes.cup = strings.cup;
  // With colours the rest of the cursor's row is erased in the terminal's own colours first.
  modes.bottom = (colours ? strings.op + strings.el : std::string()) + FormatTerminfo(strings.cup, rows - 1, 0);
  modes.cursor = {TerminfoString("civis"), TerminfoString("cnorm"), TerminfoString("cvvis")};
  // The normal screen, the column reset with a carriage return, the keypad left, and the cursor
  // on the last row of the normal screen, where the program's last lines are printed.
  modes.leave = TerminfoString("rmcup") + "\r" + TerminfoString("rmkx") + FormatTerminfo(strings.cup, rows - 1, 0);
  modes.beep = TerminfoString("bel");
  if (modes.beep.empty()) modes.beep = TerminfoString("flash");
  return modes;
}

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

bool NamesPlainLocale(const char* all, const char* ctype, const char* lang) {
  const char* name = "C";
  for (const char* value : {all, ctype, lang}) {
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

ScreenOrigin CentredOrigin(int width, int height) {
  return {std::max(0, (width - kScreenColumns) / 2), std::max(0, (height - kScreenRows) / 2)};
}

NcursesTerminal::NcursesTerminal(bool colours) {
  if (gActive || isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return;
  // The locale's character set decides the glyphs (UTF-8 or ASCII stand-ins) and how typed bytes
  // are decoded; loading it reads several files, which the C locale (in force already) needs not.
  if (!NamesPlainLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"))) {
    std::setlocale(LC_CTYPE, "");
  }
  unicode_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (!LoadTerminfoEntry() || tcgetattr(STDOUT_FILENO, &gSavedModes) != 0) return;
  AskToGrow();
  CatchEndingSignals();
  termios raw = RawModes(gSavedModes);
  if (tcsetattr(STDOUT_FILENO, TCSADRAIN, &raw) != 0) {
    ReleaseEndingSignals();
    return;
  }
  CatchResizes();
  if (!TerminalSize(columns_, rows_)) columns_ = kScreenColumns, rows_ = kScreenRows;
  gActive = true;
  InstallTerminalRestore(LeaveFullScreen);
  started_ = true;
  keyboard_.Start(STDIN_FILENO, kEscapeDelayMs);
  const int colourCount = TerminfoNumber("colors");
  const int pairCount = TerminfoNumber("pairs");
  if (colours && colourCount >= 8 && pairCount >= PairsNeeded(false) && !TerminfoString("setaf").empty() &&
      !TerminfoString("setab").empty()) {
    colours_ = true;
    sixteenColours_ = colourCount >= 16 && pairCount >= PairsNeeded(true);
  }
  TerminalStrings strings = StringsOfCurrentTerminal();
  gModes = ModesOfCurrentTerminal(strings, colours_, rows_);
  gRawModes = raw;
  gSuspendBytes = strings.sgr0 + strings.op + gModes.bottom + gModes.cursor[1] + gModes.leave;
  gResumeBytes = gModes.enter + gModes.clear;
  CatchStops();
  tooSmall_ = rows_ < kScreenRows || columns_ < kScreenColumns;
  origin_ = CentredOrigin(columns_, rows_);
  // Full-screen mode entered and the terminal cleared once; the cells are the writer's from here.
  WriteAll(gModes.enter + gModes.clear);
  strings.lineFeedKeepsColumn = (raw.c_oflag & OPOST) == 0 || (raw.c_oflag & ONLCR) == 0;
  writer_ = std::make_unique<ScreenWriter>(std::move(strings), DrawingMode{colours_, sixteenColours_, unicode_});
  writer_->SetGeometry(origin_.column, origin_.row, columns_, rows_);
  writer_->Cleared();
  gWriter = writer_.get();
}

NcursesTerminal::~NcursesTerminal() {
  if (!started_) return;
  InstallTerminalRestore(nullptr);
  LeaveFullScreen();
  gWriter = nullptr;
  ReleaseStops();
  ReleaseResizes();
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
}

// The cells that changed and then the cursor's shape, in one write.
void NcursesTerminal::DrawCells(bool all) {
  if (all) writer_->Forget();
  std::string out = writer_->Update(latest_, cursor_);
  PlaceCursor(out);
  WriteAll(out);
  drawnValid_ = true;
}

void NcursesTerminal::PlaceCursor(std::string& out) {
  const int mode = cursor_.visible ? (cursor_.block ? 2 : 1) : 0;
  if (mode != cursorMode_) {
    if (!SetCursorMode(mode, out) && mode == 2) SetCursorMode(1, out);
    cursorMode_ = mode;
  }
}

// The notice in the middle of the cleared terminal, in its plain colours, the cursor hidden; the
// terminal is first left in its plain colours, and the whole of it repainted when the program's
// cells were on it.
void NcursesTerminal::DrawNotice() {
  std::string out;
  if (drawnValid_) {
    out += writer_->Release();
    drawnValid_ = false;
  }
  out += gModes.clear;
  const std::vector<std::string> lines = SmallTerminalNotice(columns_, rows_);
  const int top = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int left = std::max(0, (columns_ - static_cast<int>(lines[i].size())) / 2);
    out += FormatTerminfo(gModes.cup, top + static_cast<int>(i), left) + lines[i];
  }
  SetCursorMode(0, out);
  WriteAll(out);
  cursorMode_ = 0;
}

void NcursesTerminal::HandleResize() {
  if (!TerminalSize(columns_, rows_)) return;
  tooSmall_ = rows_ < kScreenRows || columns_ < kScreenColumns;
  origin_ = CentredOrigin(columns_, rows_);
  if (tooSmall_) {
    DrawNotice();
    return;
  }
  // The whole terminal cleared, whatever it showed before; then the cells are drawn anew.
  WriteAll(writer_->Release() + gModes.clear);
  writer_->SetGeometry(origin_.column, origin_.row, columns_, rows_);
  writer_->Cleared();
  if (haveImage_) {
    DrawCells(false);
  } else {
    std::string out;
    PlaceCursor(out);
    WriteAll(out);
  }
}

NcursesTerminal::Poll NcursesTerminal::PollKey(int timeoutMs, keys::KeyPress& key) {
  if (TakeResume()) {
    cursorMode_ = -1;  // the cursor was left normal
    TakeResize();
    HandleResize();
    return Poll::Dropped;
  }
  if (TakeResize()) {
    HandleResize();
    return Poll::Dropped;
  }
  switch (keyboard_.Read(timeoutMs, key)) {
    case TerminalKeyboard::Event::Nothing: return Poll::Nothing;
    case TerminalKeyboard::Event::Interrupted:
      if (gResumed == 0 && gResized == 0) return Poll::Nothing;
      return PollKey(0, key);  // acted on above
    case TerminalKeyboard::Event::Dropped: return Poll::Dropped;
    case TerminalKeyboard::Event::Key: break;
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
  WriteAll(gModes.beep);
}

void NcursesTerminal::Silence() {}

void NcursesTerminal::Pause(int milliseconds) {
  SleepMilliseconds(milliseconds);
}

}  // namespace vexa::platform
