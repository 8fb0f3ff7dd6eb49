// The seam between the emulated 80x25 text screen and whatever shows it: the ncurses
// terminal of the program, or the scripted terminal of the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/keys.h"

namespace vexa::platform {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenCells = kScreenColumns * kScreenRows;

// The video memory: 2000 cells row by row from the top, each a character byte followed by
// its attribute byte (background * 16 + foreground).
using ScreenImage = std::array<std::uint8_t, kScreenCells * 2>;

// The byte of the character of the cell at column, row (both from 1, on the screen); the
// attribute byte follows it.
constexpr std::size_t CellOffset(int column, int row) {
  return static_cast<std::size_t>(((row - 1) * kScreenColumns + (column - 1)) * 2);
}

// The cursor as the screen shows it: absolute position (1-based) and shape.
struct CursorState {
  int column = 1;
  int row = 1;
  bool visible = true;
  bool block = false;  // false: the underline cursor
};

// A terminal presents the cells and delivers keys. The console calls Present only when
// the program waits (for a key or a pause), so a terminal can send just the difference.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Show the cells and the cursor.
  virtual void Present(const ScreenImage& cells, const CursorState& cursor) = 0;
  // True when a key can be read at once.
  virtual bool KeyWaiting() = 0;
  // Wait for a key and return it as a PC key pair.
  virtual keys::KeyPress ReadKey() = 0;
  // Start a tone of the given frequency; Silence stops it. A terminal may sound its bell instead.
  virtual void Sound(int hertz) = 0;
  virtual void Silence() = 0;
  // Wait for the given number of milliseconds.
  virtual void Pause(int milliseconds) = 0;
};

}  // namespace vexa::platform
