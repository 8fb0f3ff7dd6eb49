// Direct screen operations: writing at absolute cells or at the cursor, across and down,
// into images, filling and recolouring rectangles, and whole-screen save and restore.
#include <gtest/gtest.h>

#include <cstring>

#include "console/direct.h"
#include "platform/console.h"
#include "support/screen_test.h"

namespace vexa {
namespace {

using namespace console;

// Checks each direct operation by reading back cells, attributes, cursor and window from the
// emulated console. Coordinates are absolute and start at 1, up to column 80 and row 25, whatever
// window is set. Where a test must show that nothing else changed, it copies crt::Cells() first
// and compares the whole image afterwards. A colour pair ends up in one attribute byte, background
// in the high half and foreground in the low half.
class ConsoleDirect : public support::ScreenTest {
 protected:
  void ExpectCursorAt(int column, int row) {
    EXPECT_EQ(crt::CursorScreenColumn(), column);
    EXPECT_EQ(crt::CursorScreenRow(), row);
  }
};

TEST_F(ConsoleDirect, WriteDirectPlacesTextAndCursorAndKeepsWindowAndColours) {
  struct Case {
    const char* what;
    char direction;
    const char* text;
    int column;
    int row;
    int cursorColumn;
    int cursorRow;
    // Where the text's last character lands.
    int lastColumn;
    int lastRow;
  };
  // In the wrapping case A and B fill columns 79 and 80 of row 2, C and D continue at column 1 of
  // row 3, and the cursor follows at column 3. Going down from (5, 3), XYZ takes rows 3 to 5 and
  // the cursor ends to the right of Z, not below it.
  const Case cases[] = {
      {"column 0 is the cursor", 'H', "ABC", 0, 99, 13, 5, 12, 5},
      {"across", 'H', "ABC", 30, 7, 33, 7, 32, 7},
      {"down", 'V', "XYZ", 5, 3, 6, 5, 5, 5},
      {"down, lower case", 'v', "XY", 0, 1, 11, 6, 10, 6},
      {"across wraps after column 80", 'H', "ABCD", 79, 2, 3, 3, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    crt::SetWindow(10, 5, 40, 10);  // the cursor is now at screen (10, 5)
    crt::SetTextAttribute(0x07);
    crt::MoveCursor(1, 1);
    // SetCursorPosition takes screen cells, unlike MoveCursor. Row 99 in the first case is off the
    // screen, so text landing in row 5 shows that the row argument is ignored when the column is
    // 0.
    if (c.column == 0) crt::SetCursorPosition(10, 5);
    WriteDirect(c.direction, c.text, c.column, c.row, 15, 1);
    EXPECT_EQ(Char(c.lastColumn, c.lastRow), static_cast<std::uint8_t>(c.text[std::strlen(c.text) - 1])) << Dump();
    EXPECT_EQ(Attr(c.lastColumn, c.lastRow), 0x1F);
    ExpectCursorAt(c.cursorColumn, c.cursorRow);
    EXPECT_EQ(crt::CurrentWindow().left, 10);
    EXPECT_EQ(crt::CurrentWindow().bottom, 10);
    EXPECT_EQ(crt::TextAttribute(), 0x07);
  }
  // The loop looks only at each text's last character. Nothing clears the screen between cases, so
  // the earlier characters can still be checked here.
  EXPECT_TRUE(TextAt(79, 2, "AB"));
  EXPECT_TRUE(TextAt(1, 3, "CD"));
  EXPECT_EQ(Char(5, 4), 'Y');
}

TEST_F(ConsoleDirect, EmptyTextLeavesCellsAndCursor) {
  crt::SetCursorPosition(20, 9);
  const ScreenImage before = crt::Cells();
  WriteDirect('H', "", 0, 0, 15, 1);
  // Without a last character there is no place to move to, so the cursor must not jump to (40,
  // 12).
  WriteDirect('H', "", 40, 12, 15, 1);
  EXPECT_EQ(crt::Cells(), before);
  ExpectCursorAt(20, 9);
}

TEST_F(ConsoleDirect, CellsOutsideTheScreenAreNotWritten) {
  const ScreenImage before = crt::Cells();
  // C would fall on row 26 and is dropped. The Y written below would wrap to the same missing row.
  WriteDirect('V', "ABC", 80, 24, 7, 0);
  EXPECT_EQ(Char(80, 24), 'A');
  EXPECT_EQ(Char(80, 25), 'B');
  WriteDirect('H', "XY", 80, 25, 7, 0);
  EXPECT_EQ(Char(80, 25), 'X');
  // Nothing else moved: the rest of the screen is as before.
  ScreenImage after = crt::Cells();
  // A cell is two bytes, character first: row 24, column 80 starts at (23 * 80 + 79) * 2 = 3838.
  // Only the character is put back, so the attributes are still compared.
  after[((23 * 80) + 79) * 2] = before[((23 * 80) + 79) * 2];
  after[((24 * 80) + 79) * 2] = before[((24 * 80) + 79) * 2];
  EXPECT_EQ(after, before) << Dump();
}

TEST_F(ConsoleDirect, BufferOperationsLeaveTheScreenAndCursor) {
  // The image starts as zeros, which is why cells outside the filled rectangle show attribute 0x00
  // later on.
  ScreenImage image{};
  crt::SetCursorPosition(3, 3);
  const ScreenImage screen = crt::Cells();
  FillCells(image, 2, 2, 79, 23, ' ', 7, 1);
  WriteToBuffer(image, 'H', "Srch: ABC", 1, 25, 3, 1);
  WriteToBuffer(image, 'V', "12", 80, 1, 14, 0);
  EXPECT_EQ(crt::Cells(), screen);
  ExpectCursorAt(3, 3);

  RestoreScreen(image);
  ExpectCursorAt(3, 3);
  EXPECT_TRUE(TextAt(1, 25, "Srch: ABC"));
  EXPECT_EQ(Attr(1, 25), 0x13);
  EXPECT_EQ(Char(80, 1), '1');
  EXPECT_EQ(Char(80, 2), '2');
  EXPECT_EQ(Attr(80, 2), 0x0E);
  EXPECT_EQ(Attr(2, 2), 0x17);
  EXPECT_EQ(Attr(79, 23), 0x17);
  EXPECT_EQ(Attr(1, 2), 0x00);   // left of the rectangle
  EXPECT_EQ(Attr(2, 24), 0x00);  // below it
  EXPECT_EQ(Attr(80, 23), 0x00); // right of it
}

TEST_F(ConsoleDirect, SetCellColoursChangesOnlyAttributes) {
  WriteDirect('H', "highlight me", 2, 8, 7, 0);
  // Foreground 1 on background 7 gives 0x71. Both corners belong to the rectangle.
  SetCellColours(2, 8, 79, 8, 1, 7);
  EXPECT_TRUE(TextAt(2, 8, "highlight me"));
  EXPECT_EQ(Attr(2, 8), 0x71);
  EXPECT_EQ(Attr(79, 8), 0x71);
  EXPECT_EQ(Attr(1, 8), 0x07);
  EXPECT_EQ(Attr(80, 8), 0x07);
  EXPECT_EQ(Attr(2, 9), 0x07);
  SetCellColours(1, 25, 90, 30, 14, 1);  // cut to the screen
  EXPECT_EQ(Attr(80, 25), 0x1E);
}

TEST_F(ConsoleDirect, SaveAndRestoreGiveTheWholeScreenBackWithoutTouchingWindowOrColours) {
  WriteDirect('H', "first", 1, 1, 4, 0);
  WriteDirect('H', "last", 77, 25, 2, 6);
  ScreenImage saved{};
  SaveScreen(saved);
  const ScreenImage before = crt::Cells();
  crt::SetTextAttribute(0x1F);
  // Clearing in 0x1F changes attributes as well as characters, so the restore has to bring back
  // both.
  crt::ClearWindow();
  crt::SetWindow(5, 5, 20, 20);
  crt::SetTextAttribute(0x2A);
  crt::MoveCursor(3, 4);
  RestoreScreen(saved);
  EXPECT_EQ(crt::Cells(), before) << Dump();
  EXPECT_EQ(crt::CurrentWindow().left, 5);
  EXPECT_EQ(crt::CursorColumn(), 3);
  EXPECT_EQ(crt::CursorRow(), 4);
  EXPECT_EQ(crt::TextAttribute(), 0x2A);
}

}  // namespace
}  // namespace vexa
