// The emulated PC text console: cell array, window, cursor and colours, with the window,
// wrap and scroll rules of the PC console; the attached terminal shows it when we wait.
#include "platform/console.h"

#include <algorithm>
#include <string>

#include "platform/termination.h"

namespace vexa::crt {
namespace {

constexpr std::uint8_t kDefaultAttribute = 0x07;

// Program-wide console state. Only this file changes it.
struct ConsoleState {
  // Two bytes a cell, character then attribute, row after row as CellOffset places them; zeroed
  // here, so AttachTerminal still has to write the blanks.
  ScreenImage cells{};
  WindowRect window{1, 1, platform::kScreenColumns, platform::kScreenRows};
  int column = 1;  // absolute, 1-based: the one cursor of the screen
  int row = 1;
  std::uint8_t attribute = kDefaultAttribute;
  bool cursorVisible = true;
  bool cursorBlock = false;
  // -1 means nothing is owed; an int keeps that apart from each scan code 0..255.
  int pendingScan = -1;  // scan code owed by ReadKey after it gave character 0
  Terminal* terminal = nullptr;
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

// Does no range check: callers pass absolute, 1-based screen coordinates, not window-relative
// ones.
void PutCell(int column, int row, std::uint8_t ch, std::uint8_t attribute) {
  auto& cells = State().cells;
  const std::size_t at = platform::CellOffset(column, row);
  cells[at] = ch;
  cells[at + 1] = attribute;
}

void BlankRow(int row, int left, int right, std::uint8_t attribute) {
  for (int c = left; c <= right; ++c) PutCell(c, row, ' ', attribute);
}

// Copies the window's part of row `from` onto row `to`.
void CopyRow(int from, int to) {
  const WindowRect& w = State().window;
  auto& cells = State().cells;
  const std::size_t width = static_cast<std::size_t>(w.right - w.left + 1) * 2;
  std::copy_n(cells.begin() + static_cast<long>(platform::CellOffset(w.left, from)), width,
              cells.begin() + static_cast<long>(platform::CellOffset(w.left, to)));
}

void ScrollWindowUp() {
  const WindowRect& w = State().window;
  // Runs from the top down so that each row is copied up before it is itself overwritten.
  for (int r = w.top; r < w.bottom; ++r) CopyRow(r + 1, r);
  BlankRow(w.bottom, w.left, w.right, State().attribute);
}

// Leaves the column alone; StoreChar and EndLine set it to the window's left edge first.
void LineFeed() {
  ConsoleState& s = State();
  if (s.row < s.window.bottom) {
    ++s.row;
  } else {
    ScrollWindowUp();
  }
}

void StoreChar(std::uint8_t ch) {
  ConsoleState& s = State();
  PutCell(s.column, s.row, ch, s.attribute);
  // The wrap comes at once, not with the next character, so filling the window's bottom-right cell
  // already scrolls it and loses its top row.
  if (++s.column > s.window.right) {
    s.column = s.window.left;
    LineFeed();
  }
}

}  // namespace

void AttachTerminal(Terminal* terminal) {
  ConsoleState& s = State();
  // The reset also drops a scan code still owed from the former terminal. It clears the terminal
  // pointer too, so the new one is stored after it.
  s = ConsoleState{};
  s.terminal = terminal;
  for (int r = 1; r <= platform::kScreenRows; ++r) BlankRow(r, 1, platform::kScreenColumns, kDefaultAttribute);
}

Terminal* AttachedTerminal() { return State().terminal; }

void SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > platform::kScreenColumns || bottom > platform::kScreenRows ||
      left > right || top > bottom) {
    return;
  }
  ConsoleState& s = State();
  s.window = {left, top, right, bottom};
  s.column = left;
  s.row = top;
}

WindowRect CurrentWindow() { return State().window; }

void ClearWindow() {
  ConsoleState& s = State();
  for (int r = s.window.top; r <= s.window.bottom; ++r) BlankRow(r, s.window.left, s.window.right, s.attribute);
  s.column = s.window.left;
  s.row = s.window.top;
}

void ClearToEndOfLine() {
  ConsoleState& s = State();
  BlankRow(s.row, s.column, s.window.right, s.attribute);
}

void InsertLine() {
  ConsoleState& s = State();
  // Runs from the bottom up, the reverse of ScrollWindowUp, because rows move down here and each
  // must be read before it is replaced.
  for (int r = s.window.bottom; r > s.row; --r) CopyRow(r - 1, r);
  BlankRow(s.row, s.window.left, s.window.right, s.attribute);
}

void MoveCursor(int column, int row) {
  ConsoleState& s = State();
  // In a window on columns 2-79, column 1 becomes screen column 2 and column 78 becomes 79; column
  // 79 would be 80, past the edge, and the move is ignored.
  const int c = s.window.left + column - 1;
  const int r = s.window.top + row - 1;
  if (column < 1 || row < 1 || c > s.window.right || r > s.window.bottom) return;
  s.column = c;
  s.row = r;
}

int CursorColumn() { return State().column - State().window.left + 1; }
int CursorRow() { return State().row - State().window.top + 1; }

void SetTextColour(int foreground) {
  std::uint8_t& a = State().attribute;
  // Keeps the background bits 4-6 and takes bits 0-3 and 7 from the argument: 0x17 with foreground
  // 14 gives 0x1E.
  a = static_cast<std::uint8_t>((a & 0x70) | (foreground & 0x8F));
}

void SetBackground(int background) {
  std::uint8_t& a = State().attribute;
  // Replaces only bits 4-6, so the foreground and bit 7 survive: 0x07 with background 1 gives
  // 0x17.
  a = static_cast<std::uint8_t>((a & 0x8F) | ((background & 0x07) << 4));
}

std::uint8_t TextAttribute() { return State().attribute; }
void SetTextAttribute(std::uint8_t attribute) { State().attribute = attribute; }

void WriteChar(std::uint8_t ch) { StoreChar(ch); }

void WriteText(std::string_view text) {
  for (char ch : text) WriteChar(static_cast<std::uint8_t>(ch));
}

void EndLine() {
  State().column = State().window.left;
  LineFeed();
}

void CursorBack() {
  ConsoleState& s = State();
  if (s.column > s.window.left) --s.column;
}

void WriteNumber(long long value, int width) {
  std::string digits = std::to_string(value);
  // The signed comparison comes first, so a zero or negative width never reaches the unsigned
  // subtraction; 42 in width 5 gets three spaces.
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), ' ');
  WriteText(digits);
}

void Present() {
  ConsoleState& s = State();
  if (s.terminal == nullptr) return;
  s.terminal->Present(s.cells, platform::CursorState{s.column, s.row, s.cursorVisible, s.cursorBlock});
}

bool KeyWaiting() {
  ConsoleState& s = State();
  // The second half of a key already begun counts as waiting, before any stop request or terminal
  // is looked at.
  if (s.pendingScan >= 0) return true;
  if (platform::StopKeyWait() || s.terminal == nullptr) return false;
  Present();
  return s.terminal->KeyWaiting();
}

keys::KeyPress ReadKeyWithScan() {
  ConsoleState& s = State();
  // A scan code left over from ReadKey is handed out as a key with character 0, so mixing the two
  // readers loses nothing.
  if (s.pendingScan >= 0) {
    const keys::KeyPress key{0, static_cast<std::uint8_t>(s.pendingScan)};
    s.pendingScan = -1;
    return key;
  }
  // Answering Escape instead of waiting lets loops that leave on Escape come to an end when
  // stopping or detached.
  if (platform::StopKeyWait() || s.terminal == nullptr) return {keys::kEscape, keys::kScanEscape};
  Present();
  return s.terminal->ReadKey();
}

// Splits a key without a character over two calls: {0, 59} returns 0 and stores 59, and the next
// call returns 59 without touching the terminal. Callers must make that second call, or the next
// read takes the scan code for a character.
std::uint8_t ReadKey() {
  ConsoleState& s = State();
  if (s.pendingScan >= 0) {
    const auto scan = static_cast<std::uint8_t>(s.pendingScan);
    s.pendingScan = -1;
    return scan;
  }
  const keys::KeyPress key = ReadKeyWithScan();
  if (key.ch == 0) s.pendingScan = key.scan;
  return key.ch;
}

void Sound(int hertz) {
  if (State().terminal != nullptr) State().terminal->Sound(hertz);
}

void Silence() {
  if (State().terminal != nullptr) State().terminal->Silence();
}

void Pause(int milliseconds) {
  if (State().terminal == nullptr) return;
  Present();
  State().terminal->Pause(milliseconds);
}

void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine) {
  ConsoleState& s = State();
  s.cursorVisible = (startLine & 0x20) == 0;
  // Only bits 0-4 count as scan lines: 0 to 7 spans 7 and gives a block, 6 to 7 spans 1 and gives
  // an underline. A hidden cursor is never a block.
  s.cursorBlock = s.cursorVisible && (endLine & 0x1F) - (startLine & 0x1F) >= 3;
}

int VideoMode() { return 3; }

ScreenImage& Cells() { return State().cells; }

void SetCursorPosition(int column, int row) {
  ConsoleState& s = State();
  // Limits to the screen, not the window, so the cursor may land outside the window, where
  // CursorColumn can return values below 1.
  s.column = std::clamp(column, 1, platform::kScreenColumns);
  s.row = std::clamp(row, 1, platform::kScreenRows);
}

int CursorScreenColumn() { return State().column; }
int CursorScreenRow() { return State().row; }

}  // namespace vexa::crt
