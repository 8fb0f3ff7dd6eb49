// Direct screen operations on absolute cells, ignoring the window: saving and restoring the
// whole screen, writing text, filling and recolouring rectangles; and the five screen buffers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/terminal.h"

namespace vexa::console {

using platform::ScreenImage;

// The five screen images of the program, used as ScreenBuffers[1]..ScreenBuffers[5]
// (element 0 is unused). Program-wide, living for the whole run. 1 holds the main menu,
// 2 the reports menu, 3 the browser's page under construction, 5 the screen under the error
// box (OpenErrorBox fills it, PressAnyKey puts it back); whoever saves into a buffer sets its
// ScreenSaved flag, and whoever makes the saved image stale clears it.
constexpr int kScreenBufferCount = 5;
constexpr int kErrorBoxBuffer = 5;
extern std::array<ScreenImage, kScreenBufferCount + 1> ScreenBuffers;
extern std::array<bool, kScreenBufferCount + 1> ScreenSaved;

// The five buffers as at start-up (for tests and a fresh start): every image zero-filled, every
// ScreenSaved flag false.
void ResetScreenBufferState();

// Writing direction: 'V' or 'v' writes downwards, anything else to the right.
constexpr char kAcross = 'H';
constexpr char kDown = 'V';

// The attribute byte of a colour pair: background * 16 + foreground, kept to 8 bits.
constexpr std::uint8_t CellAttribute(int foreground, int background) {
  return static_cast<std::uint8_t>((background * 16 + foreground) & 0xFF);
}

// Copies the whole screen (2000 cells) into the image.
void SaveScreen(ScreenImage& image);
// Copies the image onto the whole screen; window, cursor and colours stay.
void RestoreScreen(const ScreenImage& image);

// Stores the text straight into the screen from (column, row), 1-based; column 0 starts at
// the cursor (row is then not used). Across, text continues at column 1 of the next row after
// column 80; cells outside the screen are not written. After a non-empty text the cursor
// stands on the cell after the last character (to its right when written downwards); an
// empty text leaves it. Window and text colours are not changed.
void WriteDirect(char direction, std::string_view text, int column, int row, int foreground, int background);

// As WriteDirect, into an image in memory; column is 1..80 and the cursor is not touched.
void WriteToBuffer(ScreenImage& image, char direction, std::string_view text, int column, int row,
                   int foreground, int background);

// Sets every cell of the rectangle (inclusive, 1-based; cut to the screen) of the image to
// the character in the given colours.
void FillCells(ScreenImage& image, int left, int top, int right, int bottom, char ch, int foreground,
               int background);

// Sets the attribute of every screen cell of the rectangle (inclusive, 1-based; cut to the
// screen); the characters stay.
void SetCellColours(int left, int top, int right, int bottom, int foreground, int background);

}  // namespace vexa::console
