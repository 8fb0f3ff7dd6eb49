// The terminal update by difference: changed cells only, cursor moves and colour changes
// chosen by their length, clears where the terminal fills with the background, rows scrolled.
#include "platform/screen_writer.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/cp437.h"
#include "platform/ncurses_terminal.h"

namespace vexa::platform {
namespace {

// A rewrite of unchanged cells replaces a cursor move only over this many cells.
constexpr int kLongestRewrite = 8;
// Rows moved by the program are scrolled by the terminal when at least this many would match.
constexpr int kShortestScroll = 4;
constexpr int kLargestShift = 3;

// A terminfo string without its padding ($<...>): terminal emulators need none.
std::string WithoutPadding(const char* text) {
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return {};
  std::string result;
  for (const char* p = text; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    result += *p;
  }
  return result;
}

}  // namespace

// Most terminals' moves are literal bytes with %i, %p1%d and %p2%d only (ESC[%i%p1%d;%p2%dH): those
// are formatted here, digit by digit; any other template goes through terminfo's own interpreter.
std::optional<std::string> PlainParam(std::string_view templ, int a, int b) {
  std::string out;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] != '%') {
      out += templ[i];
      continue;
    }
    const std::string_view rest = templ.substr(i);
    if (rest.substr(0, 2) == "%i") {
      ++a, ++b, ++i;
    } else if (rest.substr(0, 5) == "%p1%d" || rest.substr(0, 5) == "%p2%d") {
      const int value = rest[2] == '1' ? a : b;
      if (value < 0) return std::nullopt;
      out += std::to_string(value);
      i += 4;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

namespace {

std::string Param(const std::string& templ, int a, int b) {
  if (templ.empty()) return {};
  if (std::optional<std::string> plain = PlainParam(templ, a, b)) return *std::move(plain);
  const char* text = tiparm(templ.c_str(), a, b);
  return text == nullptr ? std::string() : std::string(text);
}

std::string Param(const std::string& templ, int a) { return Param(templ, a, 0); }

// True when text is one SGR sequence, CSI digits and semicolons m; its parameters into params.
bool PlainSgr(const std::string& text, std::string& params) {
  if (text.size() < 3 || text.compare(0, 2, "\x1b[") != 0 || text.back() != 'm') return false;
  params = text.substr(2, text.size() - 3);
  return params.find_first_not_of("0123456789;") == std::string::npos;
}

// The pieces of an attribute change, adjacent SGR sequences joined into one (ESC[37m ESC[40m is
// ESC[37;40m). A piece that ends in an SGR sequence (sgr0) keeps its other bytes in front.
std::string JoinSgr(const std::vector<std::string>& pieces) {
  std::string out;
  std::vector<std::string> pending;  // parameters of SGR sequences not yet written
  std::string single;                // the one pending sequence as given
  const auto flush = [&] {
    if (pending.size() == 1) out += single;
    if (pending.size() > 1) {
      out += "\x1b[";
      for (std::size_t i = 0; i < pending.size(); ++i) out += (i ? ";" : "") + (pending[i].empty() ? "0" : pending[i]);
      out += 'm';
    }
    pending.clear();
  };
  for (std::string piece : pieces) {
    std::string prefix;
    if (!piece.empty() && piece.back() == '\x0f') {  // shift in: the character set, apart from SGR
      prefix = "\x0f";
      piece.pop_back();
    }
    const std::size_t last = piece.rfind("\x1b[");
    std::string params;
    if (last == std::string::npos || !PlainSgr(piece.substr(last), params)) {
      flush();
      out += prefix + piece;
      continue;
    }
    prefix = piece.substr(0, last) + prefix;
    if (!prefix.empty()) {
      flush();
      out += prefix;
    }
    pending.push_back(params);
    single = piece.substr(last);
  }
  flush();
  return out;
}

// A terminal known to fill its clears with the current background, and its erase of characters.
struct KnownEraser {
  std::string_view name;  // the entry's name, or its family before a "-"
  std::string_view ech;
};
constexpr KnownEraser kKnownErasers[] = {{"tmux", "\x1b[%p1%dX"}};

}  // namespace

void AddKnownBehaviour(TerminalStrings& strings, std::string_view terminalName) {
  for (const KnownEraser& known : kKnownErasers) {
    const bool named = terminalName.substr(0, known.name.size()) == known.name &&
                       (terminalName.size() == known.name.size() || terminalName[known.name.size()] == '-');
    if (!named) continue;
    strings.bce = true;
    if (strings.ech.empty()) strings.ech = known.ech;
  }
}

TerminalStrings StringsOfCurrentTerminal() {
  const auto text = [](const char* name) { return WithoutPadding(tigetstr(const_cast<char*>(name))); };
  const auto flag = [](const char* name) { return tigetflag(const_cast<char*>(name)) > 0; };
  TerminalStrings s;
  s.cup = text("cup"), s.hpa = text("hpa"), s.cuf = text("cuf"), s.cuf1 = text("cuf1"), s.cr = text("cr");
  s.cub1 = text("cub1"), s.cuu1 = text("cuu1");
  s.el = text("el"), s.ech = text("ech"), s.csr = text("csr"), s.ind = text("ind"), s.ri = text("ri");
  s.setaf = text("setaf"), s.setab = text("setab"), s.sgr0 = text("sgr0"), s.op = text("op");
  s.bold = text("bold"), s.blink = text("blink"), s.rev = text("rev");
  s.bce = flag("bce"), s.am = flag("am"), s.xenl = flag("xenl");
  const char* name = termname();
  AddKnownBehaviour(s, name == nullptr ? std::string_view() : std::string_view(name));
  return s;
}

ScreenWriter::ScreenWriter(TerminalStrings strings, DrawingMode mode) : strings_(std::move(strings)), mode_(mode) {
  for (int ch = 0; ch < 256; ++ch) {
    const auto byte = static_cast<std::uint8_t>(ch);
    glyphs_[static_cast<std::size_t>(ch)] =
        mode_.unicode ? Cp437ToUtf8(byte) : std::string(1, static_cast<char>(GlyphForCell(byte, false)));
    blank_[static_cast<std::size_t>(ch)] = glyphs_[static_cast<std::size_t>(ch)] == " ";
    pens_[static_cast<std::size_t>(ch)] = MakePen(byte);
  }
  out_.reserve(8192);  // a whole screen's update without growing
  // A line feed keeps its column only without the terminal's NL to CR NL: used after a CR alone.
  newline_ = strings_.cr == "\r" && strings_.ind == "\n";
}

void ScreenWriter::SetGeometry(int originColumn, int originRow, int terminalColumns, int terminalRows) {
  originColumn_ = originColumn;
  originRow_ = originRow;
  terminalColumns_ = terminalColumns;
  terminalRows_ = terminalRows;
  cupCache_.fill(RowAddress{});
  Forget();
}

void ScreenWriter::Forget() {
  known_.fill(false);
  penKnown_ = false;
  cursorRow_ = cursorColumn_ = -1;
}

// A string of one small parameter, worked out once. The cache grows to the values asked for
// within room reserved once, so no string it returned ever moves.
const std::string& ScreenWriter::Cached(ParamCache& cache, const std::string& templ, int value) const {
  static const std::string kNone;
  if (value < 0 || value >= kParamCacheSize || templ.empty()) return kNone;
  if (cache.capacity() == 0) cache.reserve(kParamCacheSize);
  if (static_cast<std::size_t>(value) >= cache.size()) cache.resize(static_cast<std::size_t>(value) + 1);
  std::string& text = cache[static_cast<std::size_t>(value)];
  if (text.empty()) text = Param(templ, value);
  return text;
}

void ScreenWriter::Cleared() {
  Forget();
  if (mode_.colours) return;  // cleared cells have the terminal's own colours, not the screen's
  for (std::size_t cell = 0; cell < known_.size(); ++cell) {
    shown_[cell * 2] = ' ';
    shown_[cell * 2 + 1] = 0x07;
    known_[cell] = true;
  }
}

std::string ScreenWriter::Release() {
  out_.clear();
  out_ += strings_.sgr0 + strings_.op;
  penKnown_ = false;
  return out_;
}

std::string ScreenWriter::Update(const ScreenImage& cells, const CursorState& cursor) {
  out_.clear();
  Scroll(cells);
  std::array<int, kScreenRows> first{};  // each row's first changed column; kScreenColumns when none
  for (int row = 0; row < kScreenRows; ++row) first[static_cast<std::size_t>(row)] = FirstChange(row, 0, cells);
  // The rows in the order that costs least: next the one whose first change the cursor and pen
  // reach with the fewest bytes (the upper one on a tie), as a bar that moved down is drawn first.
  for (;;) {
    int next = -1;
    std::size_t cheapest = 0;
    for (int row = 0; row < kScreenRows; ++row) {
      const int column = first[static_cast<std::size_t>(row)];
      if (column == kScreenColumns) continue;
      const std::size_t cost = StartCost(row, column, cells);
      if (next < 0 || cost < cheapest) next = row, cheapest = cost;
    }
    if (next < 0) break;
    UpdateRow(next, first[static_cast<std::size_t>(next)], cells);
    first[static_cast<std::size_t>(next)] = kScreenColumns;
  }
  if (cursor.visible) {
    MoveTo(std::clamp(cursor.row, 1, kScreenRows) - 1, std::clamp(cursor.column, 1, kScreenColumns) - 1, cells);
  }
  return out_;
}

// The pen of an attribute in this drawing mode, worked out once per attribute in the constructor.
ScreenWriter::Pen ScreenWriter::MakePen(std::uint8_t attribute) const {
  const CursesStyle style = StyleForAttribute(attribute, mode_.colours && mode_.sixteenColours);
  Pen pen;
  pen.bold = style.bold;
  pen.blink = style.blink;
  if (mode_.colours) {
    pen.foreground = style.foreground;
    pen.background = style.background;
  } else {
    pen.reverse = style.background != COLOR_BLACK;
  }
  return pen;
}

bool ScreenWriter::Shown(int cell, const ScreenImage& cells) const {
  const std::size_t at = static_cast<std::size_t>(cell) * 2;
  return known_[static_cast<std::size_t>(cell)] && shown_[at] == cells[at] && shown_[at + 1] == cells[at + 1];
}

// Rows the program moved up or down (the browser scrolling) are moved by the terminal.
void ScreenWriter::Scroll(const ScreenImage& cells) {
  if (strings_.csr.empty() || strings_.ind.empty() || strings_.ri.empty()) return;
  const auto matches = [&](int row, int from) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const std::size_t cell = static_cast<std::size_t>(from * kScreenColumns + c);
      if (!known_[cell]) return false;
    }
    return std::equal(cells.begin() + static_cast<long>(CellOffset(1, row + 1)),
                      cells.begin() + static_cast<long>(CellOffset(1, row + 2)),
                      shown_.begin() + static_cast<long>(CellOffset(1, from + 1)));
  };
  int bestShift = 0, bestTop = 0, bestLength = 0;
  for (int shift = -kLargestShift; shift <= kLargestShift; ++shift) {
    if (shift == 0) continue;
    int length = 0;
    for (int row = 0; row < kScreenRows; ++row) {
      const int from = row + shift;
      length = (from >= 0 && from < kScreenRows && matches(row, from)) ? length + 1 : 0;
      if (length > bestLength) bestShift = shift, bestTop = row - length + 1, bestLength = length;
    }
  }
  if (bestLength < kShortestScroll) return;
  int unchanged = 0;  // rows of the run that already show their cells without the scroll
  for (int row = bestTop; row < bestTop + bestLength; ++row) unchanged += matches(row, row) ? 1 : 0;
  if (bestLength - unchanged < kShortestScroll) return;
  if (bestShift > 0) {
    ScrollRegion(bestTop, bestTop + bestLength - 1 + bestShift, bestShift);
  } else {
    ScrollRegion(bestTop + bestShift, bestTop + bestLength - 1, bestShift);
  }
}

// Scrolls rows top..bottom by shift (up when positive); the rows that come in are unknown.
void ScreenWriter::ScrollRegion(int top, int bottom, int shift) {
  // The rows that come in stay plain beside the screen, also where the terminal fills them with
  // the current colour without its entry saying so (bce).
  if (terminalColumns_ > kScreenColumns) {
    out_ += strings_.sgr0;
    penKnown_ = false;
  }
  out_ += Param(strings_.csr, originRow_ + top, originRow_ + bottom);
  out_ += Param(strings_.cup, originRow_ + (shift > 0 ? bottom : top), originColumn_);
  for (int i = 0; i < std::abs(shift); ++i) out_ += shift > 0 ? strings_.ind : strings_.ri;
  out_ += Param(strings_.csr, 0, terminalRows_ - 1);
  cursorRow_ = cursorColumn_ = -1;  // setting the region homes the cursor on most terminals
  const auto row = [](ScreenImage& image, int r) { return image.begin() + static_cast<long>(CellOffset(1, r + 1)); };
  const auto known = [this](int r) { return known_.begin() + static_cast<long>(r * kScreenColumns); };
  const long rowBytes = kScreenColumns * 2;
  const int moved = bottom - top + 1 - std::abs(shift);
  if (shift > 0) {
    std::copy(row(shown_, top + shift), row(shown_, top + shift) + moved * rowBytes, row(shown_, top));
    std::copy(known(top + shift), known(top + shift) + moved * kScreenColumns, known(top));
    std::fill(known(bottom - shift + 1), known(bottom + 1), false);
  } else {
    std::copy_backward(row(shown_, top), row(shown_, top) + moved * rowBytes, row(shown_, bottom + 1));
    std::copy_backward(known(top), known(top) + moved * kScreenColumns, known(bottom + 1));
    std::fill(known(top), known(top - shift), false);
  }
}

// The blank cells from column on with the attribute of that cell: how many, 0 when it is no blank.
int ScreenWriter::BlankRun(int row, int column, const ScreenImage& cells) const {
  const std::uint8_t attribute = cells[CellOffset(column + 1, row + 1) + 1];
  int run = 0;
  while (column + run < kScreenColumns) {
    const std::size_t at = CellOffset(column + run + 1, row + 1);
    if (!blank_[cells[at]] || cells[at + 1] != attribute) break;
    ++run;
  }
  return run;
}

// The first column from `from` on whose cell the terminal does not show; kScreenColumns when none.
int ScreenWriter::FirstChange(int row, int from, const ScreenImage& cells) const {
  const auto rowStart = static_cast<long>(CellOffset(1, row + 1));
  const auto knownStart = known_.begin() + static_cast<long>(row * kScreenColumns);
  if (from == 0 && std::equal(cells.begin() + rowStart, cells.begin() + rowStart + kScreenColumns * 2, shown_.begin() + rowStart) &&
      std::all_of(knownStart, knownStart + kScreenColumns, [](bool known) { return known; })) {
    return kScreenColumns;  // the whole row at once: most rows of most updates
  }
  int column = from;
  while (column < kScreenColumns && Shown(row * kScreenColumns + column, cells)) ++column;
  return column;
}

// The bytes that bring the cursor and the pen to the cell where a row's update starts.
std::size_t ScreenWriter::StartCost(int row, int column, const ScreenImage& cells) const {
  const std::uint8_t attribute = cells[CellOffset(column + 1, row + 1) + 1];
  // The colour change's length depends on the pen in use alone: kept per attribute until it changes.
  if (!penCostsValid_ || penCostsPen_ != pen_ || penCostsKnown_ != penKnown_) {
    penCosts_.fill(-1);
    penCostsPen_ = pen_, penCostsKnown_ = penKnown_, penCostsValid_ = true;
  }
  int& pen = penCosts_[attribute];
  if (pen < 0) pen = static_cast<int>(PenChange(attribute).size());
  return MoveLength(row, column, cells) + static_cast<std::size_t>(pen);
}

// The erase of the blanks from column on when it is cheaper than writing their changed cells: a
// clear to the end of the row, or an erase of characters and, when a later cell of the row
// changes, the move over them. "" when they are better written.
std::string ScreenWriter::Erasure(int row, int column, int blanks, int changed, const ScreenImage& cells) const {
  const bool toEnd = column + blanks == kScreenColumns && originColumn_ + kScreenColumns == terminalColumns_;
  if (toEnd && !strings_.el.empty()) return strings_.el.size() < static_cast<std::size_t>(changed) ? strings_.el : "";
  const std::string& erase = Cached(echCache_, strings_.ech, blanks);
  if (erase.empty() || erase.size() >= static_cast<std::size_t>(changed)) return {};
  const bool later = FirstChange(row, column + blanks, cells) < kScreenColumns;
  const std::size_t over = later ? Cached(cufCache_, strings_.cuf, blanks).size() : 0;
  return erase.size() + over < static_cast<std::size_t>(changed) ? erase : "";
}

// Writes the changed cells from column c on that need no move, no pen change and no erase (the
// cursor is on the cell, the pen is the cell's, the cell is no blank a clear would fill), short of
// the terminal's last column, glyph after glyph: the bytes the cell-by-cell way sends for them,
// without working each cell out. Returns the column after them (c when the first does not qualify).
int ScreenWriter::PutRun(int row, int c, const ScreenImage& cells) {
  if (!penKnown_ || cursorRow_ != row) return c;
  const bool clears = mode_.colours ? strings_.bce : !pen_.reverse;
  const int end = std::min(kScreenColumns, terminalColumns_ - 1 - originColumn_);
  int penAttribute = -1;  // an attribute already found to have the pen in use
  while (c < end && cursorColumn_ == c) {
    const int cell = row * kScreenColumns + c;
    const std::size_t at = static_cast<std::size_t>(cell) * 2;
    const std::uint8_t ch = cells[at];
    const std::uint8_t attribute = cells[at + 1];
    if (known_[static_cast<std::size_t>(cell)] && shown_[at] == ch && shown_[at + 1] == attribute) break;
    if (attribute != penAttribute) {
      if (!(PenFor(attribute) == pen_)) break;
      penAttribute = attribute;
    }
    if (clears && blank_[ch]) break;
    const std::string& glyph = glyphs_[ch];
    out_.append(glyph.data(), glyph.size());
    shown_[at] = ch;
    shown_[at + 1] = attribute;
    known_[static_cast<std::size_t>(cell)] = true;
    cursorColumn_ = ++c;
  }
  return c;
}

// Sends the row's changed cells from column `from` (its first change) on.
void ScreenWriter::UpdateRow(int row, int from, const ScreenImage& cells) {
  for (int c = from; c < kScreenColumns;) {
    const int cell = row * kScreenColumns + c;
    if (Shown(cell, cells)) {
      ++c;
      continue;
    }
    if (const int next = PutRun(row, c, cells); next > c) {
      c = next;
      continue;
    }
    // A clear fills with the background colour (bce), else with the terminal's plain one: right
    // for the blanks of a pen without colours and without reverse video.
    const Pen pen = PenFor(cells[CellOffset(c + 1, row + 1) + 1]);
    const bool clears = mode_.colours ? strings_.bce : !pen.reverse;
    const int blanks = clears ? BlankRun(row, c, cells) : 0;
    int changed = 0;
    for (int i = 0; i < blanks; ++i) changed += Shown(cell + i, cells) ? 0 : 1;
    MoveTo(row, c, cells);
    SetPen(cells[CellOffset(c + 1, row + 1) + 1]);
    const std::string erase = blanks > 0 ? Erasure(row, c, blanks, changed, cells) : std::string();
    if (!erase.empty()) {
      out_ += erase;
      for (int i = 0; i < blanks; ++i) {
        const std::size_t at = CellOffset(c + i + 1, row + 1);
        shown_[at] = cells[at];
        shown_[at + 1] = cells[at + 1];
        known_[static_cast<std::size_t>(cell + i)] = true;
      }
      c += blanks;
      continue;
    }
    Put(row, c, cells);
    ++c;
  }
}

// The unchanged cells of the row from `from` to column, written again: a move of the cursor when they
// are drawn with the current pen; "" when they are not.
std::string ScreenWriter::RewriteTo(int row, int from, int column, const ScreenImage& cells) const {
  if (!penKnown_ || column - from > kLongestRewrite || from >= kScreenColumns) return {};
  std::string text;
  for (int c = from; c < column; ++c) {
    const int cell = row * kScreenColumns + c;
    const std::size_t at = static_cast<std::size_t>(cell) * 2;
    if (!Shown(cell, cells) || !(PenFor(cells[at + 1]) == pen_)) return {};
    text += glyphs_[cells[at]];
  }
  return text;
}

// The shortest way along a row from column `from` (the terminal's column 0 when it is
// -originColumn_) to column `to`; nothing when the terminal has none.
std::optional<std::string> ScreenWriter::Across(int row, int from, int to, const ScreenImage& cells) const {
  if (from == to) return std::string();
  std::optional<std::string> best;
  const auto consider = [&best](const std::string& way) {
    if (!way.empty() && (!best || way.size() < best->size())) best = way;
  };
  const int target = originColumn_ + to;  // on the terminal
  if (to > from) {
    if (from >= 0) consider(RewriteTo(row, from, to, cells));
    consider(to - from == 1 && !strings_.cuf1.empty() ? strings_.cuf1 : Cached(cufCache_, strings_.cuf, to - from));
  } else if (!strings_.cub1.empty() && from - to <= kLongestRewrite / 2) {
    std::string back;
    for (int i = to; i < from; ++i) back += strings_.cub1;
    consider(back);
  }
  consider(Cached(hpaCache_, strings_.hpa, target));
  const std::string forward = target == 1 && !strings_.cuf1.empty() ? strings_.cuf1 : Cached(cufCache_, strings_.cuf, target);
  if (!strings_.cr.empty() && (target == 0 || !forward.empty())) consider(strings_.cr + (target == 0 ? "" : forward));
  return best;
}

// The cursor address of the cell, formatted once for the column last asked for in its row.
const std::string& ScreenWriter::Address(int row, int column) const {
  RowAddress& cached = cupCache_[static_cast<std::size_t>(row)];
  if (cached.column != column) cached = {column, Param(strings_.cup, originRow_ + row, originColumn_ + column)};
  return cached.bytes;
}

// The length of MoveString, without making it when only the address can reach the cell.
std::size_t ScreenWriter::MoveLength(int row, int column, const ScreenImage& cells) const {
  if (cursorRow_ == row && cursorColumn_ == column) return 0;
  if (cursorRow_ < 0 || cursorColumn_ < 0 || std::abs(row - cursorRow_) > 1) return Address(row, column).size();
  return MoveString(row, column, cells).size();
}

// The shortest bytes that bring the cursor to the cell: "" when it is there.
std::string ScreenWriter::MoveString(int row, int column, const ScreenImage& cells) const {
  if (cursorRow_ == row && cursorColumn_ == column) return {};
  const std::string& address = Address(row, column);
  if (cursorRow_ < 0 || cursorColumn_ < 0 || std::abs(row - cursorRow_) > 1) return address;  // no short move
  std::optional<std::string> best;
  const auto consider = [&best](const std::string& vertical, const std::optional<std::string>& across) {
    if (across && (!best || vertical.size() + across->size() < best->size())) best = vertical + *across;
  };
  if (row == cursorRow_) consider("", Across(row, cursorColumn_, column, cells));
  if (row == cursorRow_ + 1 && strings_.lineFeedKeepsColumn && strings_.ind == "\n") {
    consider("\n", Across(row, cursorColumn_, column, cells));
  }
  if (row == cursorRow_ + 1 && newline_) consider("\r\n", Across(row, -originColumn_, column, cells));
  if (row == cursorRow_ - 1 && !strings_.cuu1.empty()) consider(strings_.cuu1, Across(row, cursorColumn_, column, cells));
  if (!best || address.size() < best->size()) best = address;
  return *best;
}

void ScreenWriter::MoveTo(int row, int column, const ScreenImage& cells) {
  if (cursorRow_ == row && cursorColumn_ == column) return;
  out_ += MoveString(row, column, cells);
  cursorRow_ = row;
  cursorColumn_ = column;
}

// The shortest colour and video changes from the pen in use to the attribute's: "" when it is in use.
std::string ScreenWriter::PenString(std::uint8_t attribute) const {
  const Pen want = PenFor(attribute);
  if (penKnown_ && want == pen_) return {};
  std::vector<std::string> pieces;
  Pen from = pen_;
  // Only the reset turns bold, blink or reverse off; it takes the colours with it.
  if (!penKnown_ || (from.bold && !want.bold) || (from.blink && !want.blink) || (from.reverse && !want.reverse)) {
    pieces.push_back(strings_.sgr0);
    from = Pen{};
  }
  if (want.foreground >= 0 && want.foreground != from.foreground) pieces.push_back(Cached(setafCache_, strings_.setaf, want.foreground));
  if (want.background >= 0 && want.background != from.background) pieces.push_back(Cached(setabCache_, strings_.setab, want.background));
  if (want.bold && !from.bold) pieces.push_back(strings_.bold);
  if (want.blink && !from.blink) pieces.push_back(strings_.blink);
  if (want.reverse && !from.reverse) pieces.push_back(strings_.rev);
  return JoinSgr(pieces);
}

// PenString, worked out once for each pen in use and pen wanted: a screen changes between few.
const std::string& ScreenWriter::PenChange(std::uint8_t attribute) const {
  const auto key = [](const Pen& pen, bool known) {
    return static_cast<std::uint64_t>(static_cast<std::uint16_t>(pen.foreground)) |
           static_cast<std::uint64_t>(static_cast<std::uint16_t>(pen.background)) << 16 |
           static_cast<std::uint64_t>(pen.bold) << 32 | static_cast<std::uint64_t>(pen.blink) << 33 |
           static_cast<std::uint64_t>(pen.reverse) << 34 | static_cast<std::uint64_t>(known) << 35;
  };
  const std::uint64_t from = key(pen_, penKnown_);
  const std::uint64_t to = key(PenFor(attribute), true);
  for (const KnownPenChange& known : penChanges_) {
    if (known.from == from && known.to == to) return known.bytes;
  }
  if (penChanges_.size() >= kKnownPenChanges) penChanges_.clear();
  penChanges_.push_back({from, to, PenString(attribute)});
  return penChanges_.back().bytes;
}

void ScreenWriter::SetPen(std::uint8_t attribute) {
  const Pen want = PenFor(attribute);
  if (penKnown_ && want == pen_) return;
  out_ += PenChange(attribute);
  pen_ = want;
  penKnown_ = true;
}

// Writes the cell under the cursor. The bottom-right cell of a terminal that scrolls on writing
// it is left out (and unknown); after the terminal's last column the cursor is unknown.
void ScreenWriter::Put(int row, int column, const ScreenImage& cells) {
  const bool lastColumn = originColumn_ + column == terminalColumns_ - 1;
  if (lastColumn && originRow_ + row == terminalRows_ - 1 && strings_.am && !strings_.xenl) return;
  const std::size_t at = CellOffset(column + 1, row + 1);
  out_ += glyphs_[cells[at]];
  shown_[at] = cells[at];
  shown_[at + 1] = cells[at + 1];
  known_[at / 2] = true;
  cursorColumn_ = column + 1;
  if (lastColumn) cursorRow_ = cursorColumn_ = -1;
}

}  // namespace vexa::platform
