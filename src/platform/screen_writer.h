// The bytes that bring a terminal from the cells it shows to new ones: only changed cells, the
// cheapest cursor moves, the shortest colour changes, the terminal's own scroll for moved rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace vexa::platform {

// The terminal's strings (terminfo templates, padding removed); empty when it lacks one.
struct TerminalStrings {
  std::string cup, hpa, cuf, cuf1, cub1, cuu1, cr, el, ech, csr, ind, ri;
  std::string setaf, setab, sgr0, op, bold, blink, rev;
  bool bce = false;   // clears fill with the current background
  bool am = true;     // writing the last column wraps
  bool xenl = false;  // ... only at the next character
  bool lineFeedKeepsColumn = false;  // the line discipline sends a line feed as it is (no NL to CR NL)
};

// The strings of the terminal whose terminfo entry is loaded (cur_term), with what a terminal of
// that name is known to do beyond its entry (AddKnownBehaviour).
TerminalStrings StringsOfCurrentTerminal();

// Terminals whose clears fill with the current background although their entry has no bce, and
// the erase of characters they understand when it has no ech: tmux (its own entries, "tmux" and
// "tmux-..."). Nothing changes for any other name.
void AddKnownBehaviour(TerminalStrings& strings, std::string_view terminalName);

// The template with its parameters when it uses only %i, %p1%d and %p2%d (as terminfo would
// format it); nothing for any other template, which terminfo's interpreter must format.
std::optional<std::string> PlainParam(std::string_view templ, int a, int b);

// How cells are drawn: colours (16 when sixteenColours, else bright as bold) or none (bright as
// bold, a light background as reverse), CP437 glyphs in UTF-8 or ASCII stand-ins.
struct DrawingMode {
  bool colours = true;
  bool sixteenColours = true;
  bool unicode = true;
};

// One terminal's shown state and the update to new cells. Rows and columns are 0-based.
class ScreenWriter {
 public:
  ScreenWriter(TerminalStrings strings, DrawingMode mode);
  // Where the 80x25 screen lies on a terminal of this size; the shown state is forgotten.
  void SetGeometry(int originColumn, int originRow, int terminalColumns, int terminalRows);
  // The terminal's cells, cursor and colours are unknown (after a notice was drawn, or a resize).
  void Forget();
  // The terminal was just cleared: without colours its blanks are light grey on black, as the
  // screen's own are; with colours nothing is known.
  void Cleared();
  // The bytes that make the terminal show `cells`, the cursor placed when it is visible. The
  // changed rows go in the order that is cheapest to reach, not top to bottom.
  std::string Update(const ScreenImage& cells, const CursorState& cursor);
  // The bytes that leave the terminal in its plain colours, as anything drawn next expects it.
  std::string Release();

 private:
  // The pen a cell is drawn with: curses colour numbers (-1 none) and video attributes.
  struct Pen {
    short foreground = -1;
    short background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const Pen&) const = default;
  };
  Pen MakePen(std::uint8_t attribute) const;
  const Pen& PenFor(std::uint8_t attribute) const { return pens_[attribute]; }
  bool Shown(int cell, const ScreenImage& cells) const;
  void Scroll(const ScreenImage& cells);
  void ScrollRegion(int top, int bottom, int shift);
  int FirstChange(int row, int from, const ScreenImage& cells) const;
  std::size_t StartCost(int row, int column, const ScreenImage& cells) const;
  void UpdateRow(int row, int from, const ScreenImage& cells);
  int PutRun(int row, int c, const ScreenImage& cells);
  int BlankRun(int row, int column, const ScreenImage& cells) const;
  std::string Erasure(int row, int column, int blanks, int changed, const ScreenImage& cells) const;
  const std::string& Address(int row, int column) const;
  std::size_t MoveLength(int row, int column, const ScreenImage& cells) const;
  std::string MoveString(int row, int column, const ScreenImage& cells) const;
  void MoveTo(int row, int column, const ScreenImage& cells);
  std::optional<std::string> Across(int row, int from, int to, const ScreenImage& cells) const;
  std::string RewriteTo(int row, int from, int column, const ScreenImage& cells) const;
  std::string PenString(std::uint8_t attribute) const;
  const std::string& PenChange(std::uint8_t attribute) const;
  void SetPen(std::uint8_t attribute);
  void Put(int row, int column, const ScreenImage& cells);
  // Indexed by the parameter (0..kParamCacheSize - 1), as long as the largest value asked for:
  // a writer is made with them empty, so making one touches no memory it will not use.
  static constexpr int kParamCacheSize = 256;
  using ParamCache = std::vector<std::string>;
  const std::string& Cached(ParamCache& cache, const std::string& templ, int value) const;

  TerminalStrings strings_;
  DrawingMode mode_;
  std::array<std::string, 256> glyphs_;
  std::array<bool, 256> blank_{};  // the glyph is a space
  std::array<Pen, 256> pens_{};  // each attribute's pen (MakePen)
  int originColumn_ = 0;
  int originRow_ = 0;
  int terminalColumns_ = kScreenColumns;
  int terminalRows_ = kScreenRows;
  ScreenImage shown_{};
  std::array<bool, kScreenCells> known_{};
  bool penKnown_ = false;
  Pen pen_;
  int cursorRow_ = -1;  // on the screen, 0-based; -1 unknown
  int cursorColumn_ = -1;
  bool newline_ = false;  // CR LF reaches the start of the next row
  std::string out_;
  mutable ParamCache setafCache_, setabCache_, cufCache_, hpaCache_, echCache_;
  // The address of one cell per row, the one last asked for: each update asks again and again for
  // the first change of every row it has yet to draw.
  struct RowAddress {
    int column = -1;
    std::string bytes;
  };
  mutable std::array<RowAddress, kScreenRows> cupCache_{};
  // The pen changes worked out so far (PenChange): from the pen in use (and whether it is known)
  // to the pen wanted, packed, and the bytes; forgotten all at once when there are too many.
  struct KnownPenChange {
    std::uint64_t from;
    std::uint64_t to;
    std::string bytes;
  };
  static constexpr std::size_t kKnownPenChanges = 64;
  mutable std::vector<KnownPenChange> penChanges_;
  mutable std::array<int, 256> penCosts_{};  // lengths of the change to each attribute from penCostsPen_; -1 unknown
  mutable Pen penCostsPen_;
  mutable bool penCostsKnown_ = false;
  mutable bool penCostsValid_ = false;
};

}  // namespace vexa::platform
