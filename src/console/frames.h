// Frames with a title, and the two standard boxes drawn in them: the message box of a
// command's progress and questions, and the error box over a saved copy of the screen.
#pragma once

#include <string_view>

#include "console/colours.h"

namespace vexa::console {

// True while the standard message box is on the screen and may still be written into.
// Program-wide: OpenMessageBox sets it; a caller that wants its next message in a freshly
// drawn box clears it first (the main menu clears it before each command).
extern bool MessageBoxOpen;

// MessageBoxOpen false, as at start-up (for tests and a fresh start).
void ResetFrameState();

// Draws a frame (double horizontal, single vertical lines) from column left, row top to
// column right, row bottom (screen columns 1..80, rows 1..24: each step's window reaches one
// row below the row written, so the frame's last column never scrolls), with the title in the
// top line from its second column. A title of right - left characters or more is cut to
// right - left - 4; one of up to right - left - 1 is used whole. The interior stays as it was.
// On return the window is columns left..right, rows top..bottom + 1, in the frame's colours.
void DrawFrame(int left, int top, int right, int bottom, int foreground, int background, std::string_view title);

// DrawFrame, then the window becomes the interior (left + 1..right - 1, top + 1..bottom - 1),
// not cleared, with the frame's colours current.
void OpenFrame(int left, int top, int right, int bottom, int foreground, int background, std::string_view title);

// OpenFrame in the colours of the role: every frame of the program is drawn this way.
void OpenFrameInRole(int left, int top, int right, int bottom, ColourRole role, std::string_view title);

// When MessageBoxOpen is false: the frame from (3, 15) to (55, 20) in role 6 titled
// "[" + caption + "]" (caption cut to 40), then role 7, the interior (columns 4-54, rows
// 16-19) cleared, and MessageBoxOpen set. When it is true: nothing.
void OpenMessageBox(std::string_view caption);

// Saves the screen into ScreenBuffers[5], then the frame from (27, 13) to (79, 18) in role 8
// titled "ERROR", then role 9 and the interior (columns 28-78, rows 14-17) cleared.
// PressAnyKey gives the screen back; the two always come as a pair.
void OpenErrorBox();

}  // namespace vexa::console
