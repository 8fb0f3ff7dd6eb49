// Frames with a title drawn through narrow windows that never scroll, and the standard
// message and error boxes built on them.
#include "console/frames.h"

#include <algorithm>
#include <string>

#include "console/colours.h"
#include "console/direct.h"
#include "console/text.h"
#include "platform/console.h"

namespace vexa::console {

// Draws boxes in layers: DrawFrame paints the border, OpenFrame narrows the window to the
// interior, and OpenFrameInRole takes the colours from the active set. The two standard boxes then
// switch to a text role and clear that interior, so later console text lands inside the border.
// MessageBoxOpen alone decides whether the message box is drawn again.
bool MessageBoxOpen = false;

void ResetFrameState() { MessageBoxOpen = false; }

namespace {

constexpr char kTopLeft = '\xD5';
constexpr char kTopRight = '\xB8';
constexpr char kBottomLeft = '\xD4';
constexpr char kBottomRight = '\xBE';
constexpr char kHorizontal = '\xCD';
constexpr char kVertical = '\xB3';
constexpr std::size_t kMaxCaption = 40;

// The window from row top down to `bottom`, kept on the screen.
void SetFrameWindow(int left, int top, int right, int bottom) {
  crt::SetWindow(left, top, right, std::min(bottom, platform::kScreenRows));
}

// The title as the top line shows it.
std::string_view FitTitle(std::string_view title, int left, int right) {
  title = title.substr(0, kMaxLineText);
  const int span = right - left;
  // A title that would reach the right corner is cut; the lower bound of 0 keeps a very narrow
  // frame from turning a negative length into a huge one.
  if (static_cast<int>(title.size()) >= span) title = title.substr(0, static_cast<std::size_t>(std::max(span - 4, 0)));
  return title;
}

}  // namespace

void DrawFrame(int left, int top, int right, int bottom, int foreground, int background, std::string_view title) {
  const int span = right - left;
  title = FitTitle(title, left, right);

  SetFrameWindow(left, top, right, top + 1);
  crt::SetBackground(background);
  crt::MoveCursor(1, 1);
  crt::SetTextColour(foreground);
  crt::WriteChar(static_cast<std::uint8_t>(kTopLeft));
  crt::WriteText(title);
  // Fills up to the corner: for columns 27 to 79 and "ERROR", span is 52, so 46 lines plus 5
  // letters and 2 corners make 53 columns.
  crt::WriteText(RepeatChar(kHorizontal, span - static_cast<int>(title.size()) - 1));
  crt::WriteChar(static_cast<std::uint8_t>(kTopRight));

  // i is a row within the window, so a frame from row 13 to 18 gets its sides at i 2 to 5, screen
  // rows 14 to 17.
  for (int i = 2; i <= bottom - top; ++i) {
    SetFrameWindow(left, top, right, top + i + 1);
    crt::MoveCursor(1, i);
    crt::WriteChar(static_cast<std::uint8_t>(kVertical));
    crt::MoveCursor(span + 1, i);
    crt::WriteChar(static_cast<std::uint8_t>(kVertical));
  }

  SetFrameWindow(left, top, right, bottom + 1);
  crt::MoveCursor(1, bottom - top + 1);
  crt::WriteChar(static_cast<std::uint8_t>(kBottomLeft));
  crt::WriteText(RepeatChar(kHorizontal, span - 1));
  crt::WriteChar(static_cast<std::uint8_t>(kBottomRight));
}

void OpenFrame(int left, int top, int right, int bottom, int foreground, int background, std::string_view title) {
  DrawFrame(left, top, right, bottom, foreground, background, title);
  crt::SetWindow(left + 1, top + 1, right - 1, bottom - 1);
}

void OpenFrameInRole(int left, int top, int right, int bottom, ColourRole role, std::string_view title) {
  const RoleColours colours = RoleColour(role);
  OpenFrame(left, top, right, bottom, colours.foreground, colours.background, title);
}

void OpenMessageBox(std::string_view caption) {
  // Returning early leaves window and cursor alone, so a further message continues in the open
  // box.
  if (MessageBoxOpen) return;
  std::string title = "[";
  title.append(caption.substr(0, kMaxCaption));
  title.push_back(']');
  OpenFrameInRole(3, 15, 55, 20, kMessageFrameRole, title);
  UseColourRole(kMessageTextRole);
  crt::ClearWindow();
  MessageBoxOpen = true;
}

void OpenErrorBox() {
  // Must precede the drawing; a second call before PressAnyKey would overwrite the saved screen
  // with one showing the box.
  SaveScreen(ScreenBuffers[kErrorBoxBuffer]);
  ScreenSaved[kErrorBoxBuffer] = true;
  OpenFrameInRole(27, 13, 79, 18, kErrorFrameRole, "ERROR");
  UseColourRole(kErrorTextRole);
  crt::ClearWindow();
}

}  // namespace vexa::console
