// The terminal update by difference, fed to a small emulated terminal: after every update it
// shows exactly the cells and colours asked for, and a browser's keys cost few bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/screen_writer.h"

namespace vexa {
namespace {

using platform::CellOffset;
using platform::CursorState;
using platform::ScreenImage;
using platform::ScreenWriter;
using platform::TerminalStrings;

// The strings of an xterm-like terminal; `bce` adds the clears that fill with the background.
TerminalStrings AnsiStrings(bool bce) {
  TerminalStrings s;
  s.cup = "\x1b[%i%p1%d;%p2%dH", s.hpa = "\x1b[%i%p1%dG", s.cuf = "\x1b[%p1%dC", s.cuf1 = "\x1b[C";
  s.cub1 = "\b", s.cuu1 = "\x1b[A", s.lineFeedKeepsColumn = !bce;
  s.cr = "\r", s.csr = "\x1b[%i%p1%d;%p2%dr", s.ind = "\n", s.ri = "\x1bM";
  s.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  s.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  s.sgr0 = bce ? "\x1b(B\x1b[m" : "\x1b[m\x0f", s.op = "\x1b[39;49m";
  s.bold = "\x1b[1m", s.blink = "\x1b[5m", s.rev = "\x1b[7m";
  s.am = true, s.xenl = true, s.bce = bce;
  if (bce) s.el = "\x1b[K", s.ech = "\x1b[%p1%dX";
  return s;
}

// A terminal that understands what AnsiStrings can send: cells of a glyph and its SGR state.
class Emulator {
 public:
  struct Pen {
    int fg = -1, bg = -1;
    bool bold = false, blink = false, reverse = false;
    bool operator==(const Pen&) const = default;
  };
  struct Cell {
    std::string glyph = " ";
    Pen pen;
  };
  Emulator(int columns, int rows, bool bce) : columns_(columns), rows_(rows), bce_(bce), cells_(columns * rows),
                                              bottom_(rows - 1) {}
  const Cell& At(int row, int column) const { return cells_[static_cast<std::size_t>(row * columns_ + column)]; }

  void Feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = Step(bytes, i);
  }

 private:
  std::size_t Step(const std::string& b, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(b[i]);
    if (c == '\r') return wrap_ = false, column_ = 0, i + 1;
    if (c == '\n') return wrap_ = false, LineFeed(), i + 1;
    if (c == 0x0f) return i + 1;
    if (c == '\b') return wrap_ = false, column_ = std::max(column_ - 1, 0), i + 1;
    if (c == 0x1b && b.compare(i, 3, "\x1b(B") == 0) return i + 3;
    if (c == 0x1b && i + 1 < b.size() && b[i + 1] == 'M') return wrap_ = false, ReverseFeed(), i + 2;
    if (c == 0x1b && i + 1 < b.size() && b[i + 1] == '[') return Csi(b, i + 2);
    EXPECT_GE(c, 0x20) << "control byte " << int(c) << " sent";
    std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    Put(b.substr(i, length));
    return i + length;
  }
  std::size_t Csi(const std::string& b, std::size_t i) {
    std::vector<int> p{0};
    for (; i < b.size() && (std::isdigit(static_cast<unsigned char>(b[i])) || b[i] == ';'); ++i) {
      if (b[i] == ';') p.push_back(0); else p.back() = p.back() * 10 + (b[i] - '0');
    }
    const char final = b[i];
    const int n = std::max(p[0], 1);
    if (final != 'm') wrap_ = false;
    switch (final) {
      case 'H': row_ = n - 1, column_ = std::max(p.size() > 1 ? p[1] : 1, 1) - 1; break;
      case 'G': column_ = n - 1; break;
      case 'C': column_ = std::min(column_ + n, columns_ - 1); break;
      case 'A': row_ = std::max(row_ - n, 0); break;
      case 'K': for (int c = column_; c < columns_; ++c) Blank(row_, c); break;
      case 'X': for (int c = column_; c < std::min(columns_, column_ + n); ++c) Blank(row_, c); break;
      case 'r': top_ = n - 1, bottom_ = (p.size() > 1 ? p[1] : rows_) - 1, row_ = column_ = 0; break;
      case 'm': for (int v : p) Sgr(v); break;
      default: ADD_FAILURE() << "unknown sequence CSI " << final;
    }
    return i + 1;
  }
  void Sgr(int v) {
    if (v == 0) pen_ = Pen{};
    else if (v == 1) pen_.bold = true;
    else if (v == 5) pen_.blink = true;
    else if (v == 7) pen_.reverse = true;
    else if (v >= 30 && v <= 37) pen_.fg = v - 30;
    else if (v >= 40 && v <= 47) pen_.bg = v - 40;
    else if (v >= 90 && v <= 97) pen_.fg = v - 90 + 8;
    else if (v == 39) pen_.fg = -1;
    else if (v == 49) pen_.bg = -1;
    else ADD_FAILURE() << "unknown SGR " << v;
  }
  void Blank(int row, int column) {
    Cell& cell = cells_[static_cast<std::size_t>(row * columns_ + column)];
    cell = Cell{};
    if (bce_) cell.pen.bg = pen_.bg;
  }
  void ScrollUp() {
    for (int r = top_; r < bottom_; ++r)
      for (int c = 0; c < columns_; ++c) cells_[r * columns_ + c] = cells_[(r + 1) * columns_ + c];
    for (int c = 0; c < columns_; ++c) Blank(bottom_, c);
  }
  void LineFeed() {
    if (row_ == bottom_) ScrollUp(); else row_ = std::min(row_ + 1, rows_ - 1);
  }
  void ReverseFeed() {
    if (row_ != top_) { row_ = std::max(row_ - 1, 0); return; }
    for (int r = bottom_; r > top_; --r)
      for (int c = 0; c < columns_; ++c) cells_[r * columns_ + c] = cells_[(r - 1) * columns_ + c];
    for (int c = 0; c < columns_; ++c) Blank(top_, c);
  }
  void Put(const std::string& glyph) {
    if (wrap_) column_ = 0, wrap_ = false, LineFeed();
    cells_[static_cast<std::size_t>(row_ * columns_ + column_)] = Cell{glyph, pen_};
    if (column_ == columns_ - 1) wrap_ = true; else ++column_;
  }

  int columns_, rows_;
  bool bce_;
  std::vector<Cell> cells_;
  int row_ = 0, column_ = 0, top_ = 0, bottom_;
  bool wrap_ = false;
  Pen pen_;
};

// The pen an attribute byte must show with: CGA to curses colours, bright as 8..15.
Emulator::Pen ExpectedPen(std::uint8_t attribute, bool colours) {
  static constexpr int kCurses[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  Emulator::Pen pen;
  pen.blink = (attribute & 0x80) != 0;
  if (!colours) {
    pen.bold = (attribute & 0x08) != 0;
    pen.reverse = ((attribute >> 4) & 7) != 0;
    return pen;
  }
  pen.fg = kCurses[attribute & 7] + ((attribute & 0x08) ? 8 : 0);
  pen.bg = kCurses[(attribute >> 4) & 7];
  return pen;
}

void ExpectShows(const Emulator& terminal, const ScreenImage& cells, int column0, int row0, bool colours,
                 const std::string& when) {
  for (int r = 1; r <= platform::kScreenRows; ++r) {
    for (int c = 1; c <= platform::kScreenColumns; ++c) {
      const Emulator::Cell& shown = terminal.At(row0 + r - 1, column0 + c - 1);
      const std::size_t at = CellOffset(c, r);
      ASSERT_EQ(shown.glyph, platform::Cp437ToUtf8(cells[at])) << when << " at column " << c << " row " << r;
      // A blank shows only its background (and reverse video); the rest of its pen is not seen.
      Emulator::Pen want = ExpectedPen(cells[at + 1], colours), got = shown.pen;
      if (shown.glyph == " ") want.fg = got.fg, want.bold = got.bold, want.blink = got.blink;
      ASSERT_TRUE(got == want) << when << " attribute at column " << c << " row " << r;
    }
  }
}

void Write(ScreenImage& cells, int column, int row, const std::string& text, std::uint8_t attribute) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    cells[CellOffset(column + static_cast<int>(i), row)] = static_cast<std::uint8_t>(text[i]);
    cells[CellOffset(column + static_cast<int>(i), row) + 1] = attribute;
  }
}

// A browser-like screen: a frame, 22 entry rows from `first`, the bar on row `bar` (2..23).
ScreenImage Browser(int first, int bar) {
  ScreenImage cells{};
  for (int r = 1; r <= 25; ++r) Write(cells, 1, r, std::string(80, ' '), 0x07);
  Write(cells, 1, 1, "\xd5" + std::string(78, '\xcd') + "\xb8", 0x0F);
  for (int r = 2; r <= 23; ++r) {
    Write(cells, 1, r, "\xb3", 0x0F);
    Write(cells, 80, r, "\xb3", 0x0F);
    char line[128];
    std::snprintf(line, sizeof line, "F%07d.TXT    %7d  05/03/95  Entry %04d - comment of forty characters", first + r,
                  (first + r) * 7919 % 2000000, first + r);
    Write(cells, 2, r, std::string(line).substr(0, 77), r == bar ? 0x70 : 0x07);
  }
  Write(cells, 1, 24, "\xd4" + std::string(78, '\xcd') + "\xbe", 0x0F);
  return cells;
}

struct TerminalCase {
  const char* name;
  bool bce;
  platform::DrawingMode mode;
  int columns, rows;  // the terminal's size; the screen is centred on it
  bool erasesInColour = bce;  // what the terminal does, said in its entry (bce) or not
};

// The cells of a larger terminal beside the screen keep the terminal's plain background.
void ExpectPlainBeside(const Emulator& terminal, int columns, int column0, int row0, const std::string& when) {
  for (int r = row0; r < row0 + platform::kScreenRows; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (c >= column0 && c < column0 + platform::kScreenColumns) continue;
      ASSERT_EQ(terminal.At(r, c).pen.bg, -1) << when << " beside the screen at column " << c + 1 << " row " << r + 1;
    }
  }
}

// Random changes, browser moves among them: after each update the terminal shows the cells.
TEST(ScreenWriter, TheTerminalShowsEveryUpdateExactly) {
  const TerminalCase setups[] = {
      {"no bce, 16 colours", false, {true, true, true}, 80, 25},
      {"bce, 16 colours", true, {true, true, true}, 80, 25},
      {"bce, larger terminal", true, {true, true, true}, 100, 30},
      {"no colours", false, {false, false, true}, 80, 25},
      {"erases in colour, its entry silent, larger terminal", false, {true, true, true}, 100, 30, true},
  };
  for (const TerminalCase& setup : setups) {
    const int column0 = (setup.columns - 80) / 2, row0 = (setup.rows - 25) / 2;
    ScreenWriter writer(AnsiStrings(setup.bce), setup.mode);
    writer.SetGeometry(column0, row0, setup.columns, setup.rows);
    writer.Cleared();  // the emulated terminal starts blank in its plain colours
    Emulator terminal(setup.columns, setup.rows, setup.erasesInColour);
    std::mt19937 random(7);
    ScreenImage cells = Browser(0, 2);
    int first = 0, bar = 2;
    for (int step = 0; step < 400; ++step) {
      const int kind = static_cast<int>(random() % 6);
      if (kind == 0) bar = 2 + static_cast<int>(random() % 22);                              // the bar moves
      if (kind == 1) first += static_cast<int>(random() % 7) - 3;                            // a scroll by 1..3
      if (kind == 2) first += 22 * ((random() & 1) ? 1 : -1);                                // a page
      if (kind <= 2) cells = Browser(first, bar);
      for (int n = kind == 3 ? 40 : 0; n > 0; --n) {  // random cells, any byte, any attribute
        const std::size_t at = CellOffset(1 + static_cast<int>(random() % 80), 1 + static_cast<int>(random() % 25));
        cells[at] = static_cast<std::uint8_t>(random());
        cells[at + 1] = static_cast<std::uint8_t>(random());
      }
      if (kind == 4) {  // a box cleared in one colour
        const int top = 1 + static_cast<int>(random() % 20), left = 1 + static_cast<int>(random() % 60);
        const auto attribute = static_cast<std::uint8_t>(random() & 0x7F);
        for (int r = top; r < top + 5; ++r) Write(cells, left, r, std::string(static_cast<std::size_t>(81 - left), ' '), attribute);
      }
      const CursorState cursor{1 + static_cast<int>(random() % 80), 1 + static_cast<int>(random() % 25), (random() & 1) != 0};
      terminal.Feed(writer.Update(cells, cursor));
      const std::string when = std::string(setup.name) + ", step " + std::to_string(step);
      ExpectShows(terminal, cells, column0, row0, setup.mode.colours, when);
      ExpectPlainBeside(terminal, setup.columns, column0, row0, when);
      if (HasFatalFailure()) return;
    }
  }
}

// What a key of the browser costs: nothing for no change; the bar moved one row is little more
// than the text of the two rows, with no reset of all attributes; a scroll by a row is a
// terminal scroll and the rows it uncovers.
TEST(ScreenWriter, BrowserKeysSendLittle) {
  for (const bool bce : {false, true}) {
    ScreenWriter writer(AnsiStrings(bce), {true, true, true});
    Emulator terminal(80, 25, bce);
    const CursorState hidden{1, 1, false};
    terminal.Feed(writer.Update(Browser(0, 2), hidden));
    EXPECT_EQ(writer.Update(Browser(0, 2), hidden), "") << "an unchanged screen";

    const std::string down = writer.Update(Browser(0, 3), hidden);
    terminal.Feed(down);
    EXPECT_LE(down.size(), 2u * 77 + 30) << down;
    EXPECT_EQ(down.find("\x1b[m"), std::string::npos) << "a full reset in: " << down;
    EXPECT_EQ(down.find("\x1b[0"), std::string::npos) << "a full reset in: " << down;

    terminal.Feed(writer.Update(Browser(0, 23), hidden));
    const std::string scroll = writer.Update(Browser(1, 23), hidden);
    terminal.Feed(scroll);
    EXPECT_NE(scroll.find("\x1b[2;"), std::string::npos) << "no scroll region in: " << scroll;
    EXPECT_LE(scroll.size(), 2u * 84 + 60) << scroll;
    ExpectShows(terminal, Browser(1, 23), 0, 0, true, bce ? "after the scroll, bce" : "after the scroll");
  }
}

// The strings a terminal entry gives with `el` and without bce or ech (tmux's and screen's own
// entries are such), and what a terminal of that name is known to do beyond them.
TerminalStrings NamedStrings(const char* name) {
  TerminalStrings s = AnsiStrings(false);
  s.el = "\x1b[K";
  platform::AddKnownBehaviour(s, name);
  return s;
}

// Which names are known to erase in the current background: tmux's entries and no others, an
// erase of characters added only when the entry has none.
TEST(ScreenWriter, KnownTerminalsEraseInTheCurrentColour) {
  const struct {
    const char* name;
    bool erases;
  } cases[] = {{"tmux", true},    {"tmux-256color", true}, {"tmux-direct", true}, {"tmuxx", false},
               {"screen", false}, {"screen-256color", false}, {"xterm-256color", false}, {"vt100", false},
               {"", false}};
  for (const auto& c : cases) {
    const TerminalStrings s = NamedStrings(c.name);
    EXPECT_EQ(s.bce, c.erases) << c.name;
    EXPECT_EQ(s.ech, c.erases ? "\x1b[%p1%dX" : "") << c.name;
  }
  TerminalStrings own = AnsiStrings(true);
  own.ech = "\x1b[%p1%dx";
  platform::AddKnownBehaviour(own, "tmux-256color");
  EXPECT_EQ(own.ech, "\x1b[%p1%dx") << "an entry's own erase is kept";
}

// A screen of blanks, one row of x between frames and one row of x to the terminal's edge.
ScreenImage Blanks() {
  ScreenImage cells{};
  for (int r = 1; r <= 25; ++r) Write(cells, 1, r, std::string(80, ' '), 0x07);
  Write(cells, 1, 3, "|" + std::string(78, 'x') + "|", 0x07);
  Write(cells, 1, 4, std::string(80, 'x'), 0x07);
  return cells;
}

// The changed blanks of a row sent as the cheapest of spaces, an erase (and the move over it when
// the row changes later) or a clear to the end, where the terminal erases in the current colour;
// spaces where it does not. Fixture: runs of 30, 10 and 5 blanks, then 78 to the edge.
TEST(ScreenWriter, ChangedBlanksAreErasedOnlyWhereThatIsShorter) {
  ScreenImage after = Blanks();
  Write(after, 2, 3, "AB" + std::string(30, ' ') + "CD" + std::string(10, ' ') + "EF" + std::string(5, ' '), 0x07);
  Write(after, 1, 4, "AB" + std::string(78, ' '), 0x07);
  // The ten blanks: one space and nine erased (and moved over) cost 9 bytes, ten erased 10.
  const auto erased = [](const std::string& down) {
    return "\x1b[3;2HAB\x1b[30X\x1b[30CCD \x1b[9X\x1b[9CEF\x1b[5X" + down + "AB\x1b[K";
  };
  const auto spaces = [](const std::string& down) {
    return "\x1b[3;2HAB" + std::string(30, ' ') + "CD" + std::string(10, ' ') + "EF" + std::string(5, ' ') + down +
           "AB" + std::string(78, ' ');
  };
  const struct {
    const char* name;
    TerminalStrings strings;
    bool erasesInColour;
    std::string bytes;
  } cases[] = {
      {"bce and ech in the entry", AnsiStrings(true), true, erased("\r\n")},
      {"tmux-256color: known to erase in colour", NamedStrings("tmux-256color"), true, erased("\n\r")},
      {"screen-256color: clears in its plain colours", NamedStrings("screen-256color"), false, spaces("\n\r")},
      {"no bce, no clears", AnsiStrings(false), false, spaces("\n\r")},
  };
  for (const auto& c : cases) {
    ScreenWriter writer(c.strings, {true, true, true});
    Emulator terminal(80, 25, c.erasesInColour);
    terminal.Feed(writer.Update(Blanks(), CursorState{1, 1, true}));
    const std::string bytes = writer.Update(after, CursorState{1, 1, false});
    EXPECT_EQ(bytes, c.bytes) << c.name;
    terminal.Feed(bytes);
    ExpectShows(terminal, after, 0, 0, true, c.name);
  }
}

// A bar moved down a row: the row that takes the bar is drawn first, in the pen already in use
// and from where the cursor stands, then the row it left, with one colour change.
TEST(ScreenWriter, ABarMovedDownDrawsTheNewBarRowFirst) {
  const auto row = [](int r) {
    const ScreenImage cells = Browser(0, 2);
    std::string text;
    for (int c = 2; c <= 78; ++c) text += static_cast<char>(cells[CellOffset(c, r)]);
    return text.substr(0, text.find_last_not_of(' ') + 1);  // the fixture's blanks after it keep their colour
  };
  ScreenWriter writer(AnsiStrings(false), {true, true, true});
  Emulator terminal(80, 25, false);
  const CursorState hidden{1, 1, false};
  terminal.Feed(writer.Update(Browser(0, 2), hidden));
  terminal.Feed(writer.Update(Browser(0, 3), hidden));
  const std::string down = writer.Update(Browser(0, 4), hidden);  // from the end of row 3, pen of the bar
  EXPECT_EQ(down, "\n\x1b[2G" + row(4) + "\x1b[3;2H\x1b[37;40m" + row(3));
  terminal.Feed(down);
  ExpectShows(terminal, Browser(0, 4), 0, 0, true, "after two Downs");
}

// The bytes themselves stay those the writer has always sent, update after update (the first
// screen onto a cleared terminal among them), under each kind of terminal: a digest of all of them
// and their count, taken from the writer before its shortcuts for the first screen.
TEST(ScreenWriter, EveryUpdateSendsTheBytesItAlwaysSent) {
  struct Case {
    TerminalCase setup;
    std::size_t bytes;
    std::uint64_t digest;
  };
  const Case cases[] = {
      {{"no bce, 16 colours", false, {true, true, true}, 80, 25}, 289060, 17036203026891209793ull},
      {{"bce, 16 colours", true, {true, true, true}, 80, 25}, 274013, 5393537571955390542ull},
      {{"bce, larger terminal", true, {true, true, true}, 100, 30}, 278327, 15323107645858288470ull},
      {{"no colours", false, {false, false, true}, 80, 25}, 272389, 15746397747176371929ull},
      {{"no colours, ASCII, bce", true, {false, false, false}, 81, 26}, 245996, 5368276581822586651ull},
  };
  for (const Case& c : cases) {
    const TerminalCase& setup = c.setup;
    ScreenWriter writer(AnsiStrings(setup.bce), setup.mode);
    writer.SetGeometry((setup.columns - 80) / 2, (setup.rows - 25) / 2, setup.columns, setup.rows);
    writer.Cleared();
    std::mt19937 random(11);
    ScreenImage cells = Browser(0, 2);
    int first = 0, bar = 2;
    std::uint64_t digest = 14695981039346656037ull;  // FNV-1a over every byte sent
    std::size_t bytes = 0;
    for (int step = 0; step < 300; ++step) {
      const int kind = step == 0 ? 5 : static_cast<int>(random() % 6);
      if (kind == 0) bar = 2 + static_cast<int>(random() % 22);
      if (kind == 1) first += static_cast<int>(random() % 7) - 3;
      if (kind == 2) first += 22 * ((random() & 1) ? 1 : -1);
      if (kind <= 2) cells = Browser(first, bar);
      for (int n = kind == 3 ? 40 : 0; n > 0; --n) {
        const std::size_t at = CellOffset(1 + static_cast<int>(random() % 80), 1 + static_cast<int>(random() % 25));
        cells[at] = static_cast<std::uint8_t>(random());
        cells[at + 1] = static_cast<std::uint8_t>(random());
      }
      if (kind == 4) {
        const int top = 1 + static_cast<int>(random() % 20), left = 1 + static_cast<int>(random() % 60);
        const auto attribute = static_cast<std::uint8_t>(random() & 0x7F);
        for (int r = top; r < top + 5; ++r) Write(cells, left, r, std::string(static_cast<std::size_t>(81 - left), ' '), attribute);
      }
      if (kind == 5) writer.Forget();  // as after a resize: every cell drawn again
      const CursorState cursor{1 + static_cast<int>(random() % 80), 1 + static_cast<int>(random() % 25), (random() & 1) != 0};
      for (const char ch : writer.Update(cells, cursor)) {
        digest = (digest ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
        ++bytes;
      }
    }
    EXPECT_EQ(bytes, c.bytes) << setup.name;
    EXPECT_EQ(digest, c.digest) << setup.name;
  }
}

}  // namespace
}  // namespace vexa
