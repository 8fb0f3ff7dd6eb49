// The emulated PC text console: 80x25 cells of character and attribute bytes, a text window,
// a cursor and the current colours, over a Terminal that shows the cells and delivers keys.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/keys.h"
#include "platform/terminal.h"

namespace vexa::crt {

using platform::ScreenImage;
using platform::Terminal;

// Makes the terminal the one the console shows itself on and reads keys from, and resets
// the console: blank grey-on-black screen, full-screen window, cursor at (1, 1), colours
// light grey on black, underline cursor shown. The terminal must outlive its use; nullptr
// detaches (output is then kept only in the cells, and reading a key returns Escape).
void AttachTerminal(Terminal* terminal);
Terminal* AttachedTerminal();

// --- Window and cursor (window-relative, 1-based) ---------------------------------------

// Sets the window to columns left..right and rows top..bottom of the screen (inclusive,
// 1-based) and puts the cursor in its top-left cell. Coordinates outside the screen, or a
// window of no width or height, leave the window as it was.
void SetWindow(int left, int top, int right, int bottom);
struct WindowRect {
  int left, top, right, bottom;
};
WindowRect CurrentWindow();

// Fills the window with blanks in the current colours; the cursor goes to its top-left cell.
void ClearWindow();
// Blanks from the cursor to the window's right edge; the cursor does not move.
void ClearToEndOfLine();
// Moves the cursor's row and those below it down one row inside the window; the bottom row
// is lost and the cursor's row becomes blank.
void InsertLine();
// Moves the cursor to window column, row; a position outside the window is ignored.
void MoveCursor(int column, int row);
int CursorColumn();  // window-relative
int CursorRow();     // window-relative

// --- Colours -----------------------------------------------------------------------------

// Foreground 0..15 (values above are kept to 4 bits), background 0..7.
void SetTextColour(int foreground);
void SetBackground(int background);
std::uint8_t TextAttribute();  // background * 16 + foreground
void SetTextAttribute(std::uint8_t attribute);

// --- Writing -----------------------------------------------------------------------------

// Writes at the cursor in the current colours. Every byte is stored as a character, control
// bytes included, so text from disks and files (labels, names, comments) can never move the
// cursor or sound the bell. A character written into the window's last column moves the
// cursor to the start of the next row; moving past the window's last row scrolls only the
// window up by one.
void WriteText(std::string_view text);
void WriteChar(std::uint8_t ch);
// Moves to column 1 of the next row, scrolling the window on its last row.
void EndLine();
// Moves the cursor one column left without erasing; nothing at the window's left edge.
void CursorBack();
// The number right-aligned in width columns (wider numbers are written whole).
void WriteNumber(long long value, int width = 0);

// --- Keys, sound and pauses ----------------------------------------------------------------

// Every key wait first acts on a request to end (platform/termination.h): without a hold the
// program ends there; with one, KeyWaiting is false and ReadKey gives ESC at once.

// True when a key can be read without waiting. Shows the screen first.
bool KeyWaiting();
// Waits for a key and gives its character; a key without a character gives 0 first and its
// scan code on the next call. Shows the screen first.
std::uint8_t ReadKey();
// Waits for a key and gives character and scan code together. Shows the screen first.
keys::KeyPress ReadKeyWithScan();
void Sound(int hertz);
void Silence();
// Shows the screen, then waits.
void Pause(int milliseconds);

// --- Cursor shape, cells, hardware cursor --------------------------------------------------

// BIOS-style cursor shape: a start line with bit 5 set (20h) hides the cursor.
void SetCursorShape(std::uint8_t startLine, std::uint8_t endLine);
// The video mode byte: always 3 (80x25 colour text) here.
int VideoMode();
// The video memory, read and written directly.
ScreenImage& Cells();
// The hardware cursor in absolute screen coordinates (1-based).
void SetCursorPosition(int column, int row);
int CursorScreenColumn();
int CursorScreenRow();
// Sends the cells and cursor to the terminal now.
void Present();

}  // namespace vexa::crt
