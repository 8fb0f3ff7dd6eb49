// Direct screen operations on the emulated video memory and on images of it. The emulated
// screen shows no interference while it is written, so no retrace pacing or blanking is done.
#include "console/direct.h"

#include <algorithm>

#include "platform/console.h"

namespace vexa::console {

std::array<ScreenImage, kScreenBufferCount + 1> ScreenBuffers{};
std::array<bool, kScreenBufferCount + 1> ScreenSaved{};

void ResetScreenBufferState() {
  for (ScreenImage& image : ScreenBuffers) image.fill(0);
  ScreenSaved.fill(false);
}

namespace {

constexpr int kColumns = platform::kScreenColumns;
constexpr int kRows = platform::kScreenRows;

bool OnScreen(int column, int row) { return column >= 1 && column <= kColumns && row >= 1 && row <= kRows; }

bool IsDownwards(char direction) { return direction == 'V' || direction == 'v'; }

struct Cell {
  int column;
  int row;
};

// The cell after `at` in the writing direction: down one row, or right with a wrap to
// column 1 of the next row.
Cell NextCell(Cell at, bool downwards) {
  if (downwards) return {at.column, at.row + 1};
  if (at.column >= kColumns) return {1, at.row + 1};
  return {at.column + 1, at.row};
}

// Writes the text from the start cell into the image and returns the cell of its last
// character (the start cell itself for an empty text).
Cell StoreText(ScreenImage& image, bool downwards, std::string_view text, Cell start, std::uint8_t attribute) {
  Cell at = start;
  Cell last = start;
  for (char ch : text) {
    if (OnScreen(at.column, at.row)) {
      const std::size_t offset = platform::CellOffset(at.column, at.row);
      image[offset] = static_cast<std::uint8_t>(ch);
      image[offset + 1] = attribute;
    }
    last = at;
    at = NextCell(at, downwards);
  }
  return last;
}

// Cuts a rectangle to the screen; false when nothing of it is left.
bool ClipRectangle(int& left, int& top, int& right, int& bottom) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, kColumns);
  bottom = std::min(bottom, kRows);
  return left <= right && top <= bottom;
}

}  // namespace

void SaveScreen(ScreenImage& image) { image = crt::Cells(); }

void RestoreScreen(const ScreenImage& image) { crt::Cells() = image; }

void WriteDirect(char direction, std::string_view text, int column, int row, int foreground, int background) {
  if (text.empty()) return;
  Cell start{column, row};
  if (column == 0) start = {crt::CursorScreenColumn(), crt::CursorScreenRow()};
  const bool downwards = IsDownwards(direction);
  const Cell last = StoreText(crt::Cells(), downwards, text, start, CellAttribute(foreground, background));
  const Cell after = downwards ? Cell{last.column + 1, last.row} : NextCell(last, false);
  // The console keeps the cursor on the screen: past column 80 or row 25 it stays at the edge.
  crt::SetCursorPosition(after.column, after.row);
}

void WriteToBuffer(ScreenImage& image, char direction, std::string_view text, int column, int row,
                   int foreground, int background) {
  StoreText(image, IsDownwards(direction), text, {column, row}, CellAttribute(foreground, background));
}

void FillCells(ScreenImage& image, int left, int top, int right, int bottom, char ch, int foreground,
               int background) {
  if (!ClipRectangle(left, top, right, bottom)) return;
  const std::uint8_t attribute = CellAttribute(foreground, background);
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      image[platform::CellOffset(c, r)] = static_cast<std::uint8_t>(ch);
      image[platform::CellOffset(c, r) + 1] = attribute;
    }
  }
}

void SetCellColours(int left, int top, int right, int bottom, int foreground, int background) {
  if (!ClipRectangle(left, top, right, bottom)) return;
  ScreenImage& cells = crt::Cells();
  const std::uint8_t attribute = CellAttribute(foreground, background);
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) cells[platform::CellOffset(c, r) + 1] = attribute;
  }
}

}  // namespace vexa::console
