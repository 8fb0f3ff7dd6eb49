// Frames and the standard boxes on the emulated screen: exact cells, title cuts, no scrolling,
// the message box drawn once, and the error box giving the screen back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/colours.h"
#include "console/direct.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "console/errors.h"
#include "platform/console.h"
#include "support/screen_test.h"

namespace vexa {
namespace {

using namespace console;

// Draws frames and boxes over known screen contents and compares exact cells, so a shifted corner
// or an overwritten neighbour shows at once. Coordinates include the frame itself: the interior is
// one cell smaller on each side, and a top edge holds right - left - 1 characters between its
// corners. In the expected strings D5 and B8 are the upper corners, D4 and BE the lower ones, and
// CD the horizontal line. The box tests also set two shared variables: ColourSetIndex selects the
// colours, and MessageBoxOpen decides whether the message box is drawn.
const std::string kDouble = "\xCD";

// Gives an empty string for 0, which a title filling the whole edge relies on.
std::string Line(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += kDouble;
  return text;
}

// Fills the screen with a pattern of characters and colours, so that anything drawn or
// restored shows.
void PaintPattern() {
  ScreenImage& cells = crt::Cells();
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    // Cell n gets letter n % 26, and 80 is no multiple of 26, so a picture moved by one row or
    // column does not match. Attributes stay below 128, which keeps the top bit clear.
    cells[i] = static_cast<std::uint8_t>('a' + (i / 2) % 26);
    cells[i + 1] = static_cast<std::uint8_t>((i / 2) % 128);
  }
}

class ConsoleFrame : public support::ScreenTest {};

TEST_F(ConsoleFrame, FullScreenFrameDrawsEveryEdgeWithoutScrolling) {
  crt::MoveCursor(40, 12);
  crt::WriteText("inside");
  DrawFrame(1, 1, 80, 24, 14, 1, "");
  EXPECT_TRUE(RowIs(1, "\xD5" + Line(78) + "\xB8"));
  for (int row = 2; row <= 23; ++row) {
    EXPECT_EQ(Char(1, row), 0xB3) << "row " << row << "\n" << Dump();
    EXPECT_EQ(Char(80, row), 0xB3) << "row " << row << "\n" << Dump();
  }
  EXPECT_TRUE(TextAt(2, 2, std::string(78, ' ')));
  // Had the frame scrolled the screen, this text would now be in row 11.
  EXPECT_TRUE(TextAt(40, 12, "inside"));
  EXPECT_TRUE(RowIs(24, "\xD4" + Line(78) + "\xBE"));
  EXPECT_TRUE(RowIs(25, ""));
  EXPECT_EQ(Attr(1, 1), 0x1E);
  EXPECT_EQ(Attr(80, 24), 0x1E);
  EXPECT_EQ(Attr(40, 12), 0x07);  // the interior keeps its colours too
  // Only the colours stay set after DrawFrame. The window remains the full screen, unlike after
  // OpenFrame.
  const crt::WindowRect window = crt::CurrentWindow();
  EXPECT_EQ(window.left, 1);
  EXPECT_EQ(window.top, 1);
  EXPECT_EQ(window.right, 80);
  EXPECT_EQ(window.bottom, 25);
  EXPECT_EQ(crt::TextAttribute(), 0x1E);
}

TEST_F(ConsoleFrame, LongTitlesAreCutAndShortOnesUsedWhole) {
  // right - left = 52: titles of 52 or more characters are cut to 48.
  struct Case {
    int length;
    int shown;
  };
  // 51 columns lie between the corners at 10 and 62. A title of 51 fills them and leaves no line,
  // while one of 52 is cut to 48 and leaves three line characters.
  const std::vector<Case> cases{{60, 48}, {52, 48}, {51, 51}, {50, 50}, {0, 0}};
  for (const Case& c : cases) {
    std::string title;
    for (int i = 0; i < c.length; ++i) title.push_back(static_cast<char>('A' + i % 26));
    DrawFrame(10, 3, 62, 8, 7, 0, title);
    EXPECT_TRUE(TextAt(10, 3, "\xD5" + title.substr(0, static_cast<std::size_t>(c.shown)) + Line(51 - c.shown) + "\xB8"))
        << "title of " << c.length;
    // Column 63 is just right of the corner, where a title that was too long would push it.
    EXPECT_EQ(Char(63, 3), ' ') << "title of " << c.length;
  }
}

TEST_F(ConsoleFrame, OpenFrameSetsTheInteriorWindowWithoutClearingIt) {
  crt::MoveCursor(12, 5);
  crt::WriteText("keep");
  OpenFrame(10, 3, 30, 8, 15, 4, "[T]");
  // The edge has 30 - 10 - 1 = 19 places: three for the title and 16 for the line.
  EXPECT_TRUE(TextAt(10, 3, "\xD5[T]" + Line(16) + "\xB8"));
  EXPECT_TRUE(TextAt(10, 8, "\xD4" + Line(19) + "\xBE"));
  EXPECT_TRUE(TextAt(12, 5, "keep"));
  const crt::WindowRect window = crt::CurrentWindow();
  EXPECT_EQ(window.left, 11);
  EXPECT_EQ(window.top, 4);
  EXPECT_EQ(window.right, 29);
  EXPECT_EQ(window.bottom, 7);
  EXPECT_EQ(crt::TextAttribute(), 0x4F);
}

TEST_F(ConsoleFrame, MessageBoxIsDrawnOnceAndKeepsItsFirstCaption) {
  ColourSetIndex = 1;  // frame 2 on 0, contents 3 on 0
  PaintPattern();
  OpenMessageBox("LOAD");
  EXPECT_TRUE(MessageBoxOpen);
  EXPECT_TRUE(TextAt(3, 15, "\xD5[LOAD]" + Line(45) + "\xB8"));
  EXPECT_TRUE(TextAt(3, 20, "\xD4" + Line(51) + "\xBE"));
  EXPECT_EQ(Attr(3, 15), 0x02);
  EXPECT_TRUE(TextAt(4, 16, std::string(51, ' ')));
  EXPECT_TRUE(TextAt(4, 19, std::string(51, ' ')));
  EXPECT_EQ(Attr(30, 17), 0x03);
  // Row 16, column 2 is cell 15 * 80 + 1 = 1201, and 1201 % 26 = 5 gives 'f'.
  EXPECT_EQ(Char(2, 16), 'a' + (15 * 80 + 1) % 26);  // outside the box nothing changed
  EXPECT_EQ(Char(56, 16), 'a' + (15 * 80 + 55) % 26);
  const crt::WindowRect window = crt::CurrentWindow();
  EXPECT_EQ(window.left, 4);
  EXPECT_EQ(window.top, 16);
  EXPECT_EQ(window.right, 54);
  EXPECT_EQ(window.bottom, 19);

  crt::WriteText("progress");
  const ScreenImage before = crt::Cells();
  // The flag is still set, so this call draws nothing, and the new caption is dropped along with
  // the redraw.
  OpenMessageBox("SAVE");
  EXPECT_EQ(crt::Cells(), before) << Dump();
  EXPECT_TRUE(TextAt(4, 16, "progress"));

  // Clearing the flag is enough to have the next call draw the box again, which also blanks the
  // old text.
  MessageBoxOpen = false;
  OpenMessageBox("SAVE");
  EXPECT_TRUE(TextAt(3, 15, "\xD5[SAVE]"));
  EXPECT_TRUE(TextAt(4, 16, "        "));
}

TEST_F(ConsoleFrame, ErrorBoxAndPressAnyKeyGiveTheScreenBackExactly) {
  ColourSetIndex = 1;  // frame 4 on 7, contents 7 on 4
  PaintPattern();
  crt::SetWindow(10, 10, 20, 12);
  const ScreenImage before = crt::Cells();
  // Down is read in two parts, an empty character and then a scan code. The x behind it shows
  // whether the prompt took both.
  term.Type("{Down}x");

  OpenErrorBox();
  // The literal is split because E is a hexadecimal digit and would otherwise become part of the
  // escape before it.
  EXPECT_TRUE(TextAt(27, 13, "\xD5" "ERROR" + Line(46) + "\xB8"));
  EXPECT_TRUE(TextAt(27, 18, "\xD4" + Line(51) + "\xBE"));
  EXPECT_EQ(Attr(27, 13), 0x74);
  EXPECT_TRUE(TextAt(28, 14, std::string(51, ' ')));
  EXPECT_EQ(Attr(78, 17), 0x47);
  EXPECT_EQ(crt::CurrentWindow().left, 28);
  EXPECT_EQ(crt::CurrentWindow().bottom, 17);

  PressAnyKey();
  // The live screen is already restored, so the prompt is read from the terminal's last picture.
  EXPECT_EQ(term.Row(14).substr(27, 27), "  Press any key to continue");
  EXPECT_EQ(crt::Cells(), before) << Dump();
  const crt::WindowRect window = crt::CurrentWindow();
  EXPECT_EQ(window.left, 2);
  EXPECT_EQ(window.top, 6);
  EXPECT_EQ(window.right, 79);
  EXPECT_EQ(window.bottom, 23);
  EXPECT_EQ(crt::TextAttribute(), 0x47);  // the colours stay
  // The cursor key was taken whole: its scan code is not left for the next read.
  EXPECT_EQ(crt::ReadKey(), 'x');
}

}  // namespace
}  // namespace vexa
