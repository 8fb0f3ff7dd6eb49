// The emulated console's window rules: wrap at the window's edge, scrolling only the window,
// insert line, clear to end of line, colours, and the two-step reading of keys.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/scripted_terminal.h"

namespace vexa {
namespace {

using platform::ScriptedTerminal;

// Drives the crt functions against a scripted terminal and reads the result back from video
// memory. The window, cursor and colours live in crt, not in the fixture, so a test sets the
// window it needs before it writes. Cursor positions count from the window's corner, while the
// Cells and Attr helpers take positions on the whole 80-column screen. Text reaches the terminal
// itself when crt presents the screen, which is why most layout checks look at the memory instead.
class CrtConsole : public ::testing::Test {
 protected:
  void SetUp() override { crt::AttachTerminal(&term); }
  // Runs before the fixture's members are destroyed, so crt is not left with a pointer to a dead
  // terminal.
  void TearDown() override { crt::AttachTerminal(nullptr); }

  // Row r of the video memory as text, columns from..to inclusive.
  static std::string Cells(int row, int from = 1, int to = 80) {
    std::string text;
    // A cell is two bytes, character then attribute, and positions count from 1: row 2, column 1
    // starts at byte (80 + 0) * 2 = 160.
    for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(crt::Cells()[((row - 1) * 80 + c - 1) * 2]));
    return text;
  }
  // Takes the column first, the other way round from Cells. Column 5, row 11 is byte (800 + 4) * 2
  // + 1 = 1609.
  static std::uint8_t Attr(int column, int row) { return crt::Cells()[((row - 1) * 80 + column - 1) * 2 + 1]; }
  static std::string Dump() { return platform::DumpScreen(crt::Cells()); }

  ScriptedTerminal term;
};

TEST_F(CrtConsole, TextWrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
  crt::SetWindow(1, 1, 80, 25);
  crt::WriteText("outside above");
  crt::SetWindow(11, 5, 15, 6);  // 5 columns, 2 rows
  crt::WriteText("ABCDEFGHIJKLM");
  // ABCDE wrapped to FGHIJ, then KLM scrolled the window: row 5 FGHIJ, row 6 KLM.
  EXPECT_EQ(Cells(5, 11, 15), "FGHIJ") << Dump();
  EXPECT_EQ(Cells(6, 11, 15), "KLM  ") << Dump();
  EXPECT_EQ(Cells(1, 1, 13), "outside above") << Dump();
  // The cells just left of the window and just below it must stay blank, which shows that neither
  // the wrap nor the scroll spilled over.
  EXPECT_EQ(Cells(5, 10, 10), " ");
  EXPECT_EQ(Cells(7, 11, 15), "     ");
  // K, L and M fill columns 1 to 3 of the window, so the cursor is at 4, which is screen column
  // 14.
  EXPECT_EQ(crt::CursorColumn(), 4);
  EXPECT_EQ(crt::CursorRow(), 2);
}

TEST_F(CrtConsole, WritingTheLastColumnMovesToTheNextRowAtOnce) {
  crt::SetWindow(1, 1, 10, 3);
  crt::MoveCursor(10, 2);
  crt::WriteChar('X');
  EXPECT_EQ(crt::CursorColumn(), 1);
  EXPECT_EQ(crt::CursorRow(), 3);
  crt::MoveCursor(10, 3);
  crt::WriteChar('Y');  // last cell of the window: the window scrolls
  // One scroll lifts X from row 2 to row 1 and Y from row 3 to row 2.
  EXPECT_EQ(Cells(1, 10, 10), "X") << Dump();
  EXPECT_EQ(Cells(2, 10, 10), "Y") << Dump();
  EXPECT_EQ(Cells(3, 1, 10), "          ");
}

TEST_F(CrtConsole, LineFeedOnTheLastRowScrollsTheWindowInTheCurrentColours) {
  crt::SetWindow(5, 10, 20, 11);
  crt::SetTextColour(14);
  crt::SetBackground(1);
  crt::WriteText("one");
  crt::EndLine();
  crt::WriteText("two");
  crt::EndLine();
  EXPECT_EQ(Cells(10, 5, 7), "two") << Dump();
  EXPECT_EQ(Cells(11, 5, 7), "   ");
  // Background 1 in the high half and colour 14 in the low half make 1Eh: the row scrolled in is
  // blank but coloured.
  EXPECT_EQ(Attr(5, 11), 0x1E);
  EXPECT_EQ(Attr(4, 11), 0x07);  // outside the window untouched
}

TEST_F(CrtConsole, InsertLineAndClearToEndOfLineStayInsideTheWindow) {
  crt::SetWindow(1, 1, 80, 25);
  for (int r = 1; r <= 6; ++r) {
    crt::MoveCursor(1, r);
    // Fills each row with its own digit, so a piece that moves shows which row it came from.
    crt::WriteText(std::string(10, static_cast<char>('0' + r)));
  }
  crt::SetWindow(3, 2, 6, 5);
  crt::MoveCursor(1, 2);  // screen row 3
  // In screen columns 3 to 6, rows 3 and 4 move down by one and row 3 turns blank; the digits on
  // either side stay.
  crt::InsertLine();
  EXPECT_EQ(Cells(2, 1, 10), "2222222222") << Dump();
  EXPECT_EQ(Cells(3, 1, 10), "33    3333") << Dump();
  EXPECT_EQ(Cells(4, 1, 10), "4433334444") << Dump();
  EXPECT_EQ(Cells(5, 1, 10), "5544445555") << Dump();  // row 5 of the window lost
  EXPECT_EQ(Cells(6, 1, 10), "6666666666");
  EXPECT_EQ(crt::CursorRow(), 2);

  // Window column 3 is screen column 5, so the clear reaches columns 5 and 6 and stops at the
  // window's edge.
  crt::MoveCursor(3, 1);
  crt::ClearToEndOfLine();
  EXPECT_EQ(Cells(2, 1, 10), "2222  2222") << Dump();
  EXPECT_EQ(crt::CursorColumn(), 3);
}

TEST_F(CrtConsole, ClearWindowAndInvalidWindowsAndPositions) {
  crt::SetWindow(1, 1, 80, 25);
  crt::WriteText("keep");
  crt::SetWindow(0, 1, 80, 25);   // ignored
  crt::SetWindow(10, 5, 9, 6);    // ignored
  EXPECT_EQ(crt::CurrentWindow().left, 1);
  crt::SetWindow(2, 6, 79, 23);
  crt::SetBackground(4);
  crt::ClearWindow();
  EXPECT_EQ(Attr(2, 6), 0x47);
  EXPECT_EQ(Attr(1, 6), 0x07);
  EXPECT_EQ(Cells(1, 1, 4), "keep");
  crt::MoveCursor(5, 3);
  // The window spans screen columns 2 to 79 and is 78 wide, so column 79 lies outside it although
  // the screen has one.
  crt::MoveCursor(79, 1);  // outside: ignored
  EXPECT_EQ(crt::CursorColumn(), 5);
  EXPECT_EQ(crt::CursorRow(), 3);
  // Screen position is window origin plus cursor minus 1: 2 + 5 - 1 = 6, and 6 + 3 - 1 = 8 for the
  // row.
  EXPECT_EQ(crt::CursorScreenColumn(), 6);
  EXPECT_EQ(crt::CursorScreenRow(), 8);
}

TEST_F(CrtConsole, ControlBytesAreCharactersAndNumbersAlignRight) {
  crt::SetWindow(1, 1, 80, 25);
  // Backspace, CR, LF and BEL take a cell each: six bytes leave the cursor at column 7, and BEL
  // sounds no tone.
  crt::WriteText("ab\x08\r\n\x07");
  EXPECT_EQ(Cells(1, 1, 6), "ab\x08\r\n\x07");
  EXPECT_EQ(crt::CursorColumn(), 7);
  EXPECT_TRUE(term.Tones().empty());
  crt::CursorBack();
  crt::WriteChar('X');
  EXPECT_EQ(Cells(1, 6, 6), "X");
  crt::MoveCursor(1, 1);
  crt::CursorBack();  // at the window's left edge: stays
  EXPECT_EQ(crt::CursorColumn(), 1);
  crt::MoveCursor(1, 2);
  crt::WriteNumber(42, 5);
  // A number wider than its field is written whole, not cut: 5 + 6 characters fill columns 1 to
  // 11.
  crt::WriteNumber(123456, 3);
  EXPECT_EQ(Cells(2, 1, 11), "   42123456");
  crt::MoveCursor(1, 3);
  crt::WriteChar(0x1B);  // any other byte is a character cell, not a control sequence
  crt::WriteChar(0x01);
  EXPECT_EQ(static_cast<std::uint8_t>(Cells(3, 1, 1)[0]), 0x1B);
  EXPECT_EQ(static_cast<std::uint8_t>(Cells(3, 2, 2)[0]), 0x01);
}

TEST_F(CrtConsole, ColoursKeepTheOtherHalfOfTheAttribute) {
  crt::SetTextAttribute(0x07);
  crt::SetBackground(1);
  crt::SetTextColour(15);
  EXPECT_EQ(crt::TextAttribute(), 0x1F);
  // 12 is 1100b and its low three bits are 4, so the top bit of the attribute stays clear.
  crt::SetBackground(12);  // kept to 3 bits
  EXPECT_EQ(crt::TextAttribute(), 0x4F);
}

TEST_F(CrtConsole, KeysWithoutACharacterGiveZeroThenTheirScanCode) {
  term.Type("a{Down}{Alt+B}");
  EXPECT_EQ(crt::ReadKey(), 'a');
  EXPECT_EQ(crt::ReadKey(), 0);
  EXPECT_TRUE(crt::KeyWaiting());  // the scan code is owed
  EXPECT_EQ(crt::ReadKey(), keys::kDown);
  // Returns both halves at once, so no scan code is owed afterwards and the next read finds the
  // script used up.
  const keys::KeyPress alt = crt::ReadKeyWithScan();
  EXPECT_EQ(alt.ch, 0);
  EXPECT_EQ(alt.scan, 0x30);
  EXPECT_THROW(crt::ReadKey(), platform::ScriptExhausted);
}

TEST_F(CrtConsole, TheScreenIsPresentedWhenTheProgramWaits) {
  crt::WriteText("hello");
  EXPECT_EQ(term.PresentCount(), 0);
  // Typed before the read, because ReadKey throws when the script has no key left.
  term.Type("x");
  crt::ReadKey();
  EXPECT_EQ(term.PresentCount(), 1);
  EXPECT_EQ(term.Row(1).substr(0, 5), "hello");
  crt::Pause(250);
  EXPECT_EQ(term.ClockMs(), 250);
  EXPECT_EQ(term.PresentCount(), 2);
}

TEST_F(CrtConsole, CursorShapeHidesAndShows) {
  crt::SetCursorShape(0x20, 0x00);
  crt::Present();
  EXPECT_FALSE(term.Cursor().visible);
  crt::SetCursorShape(0x06, 0x07);
  crt::Present();
  EXPECT_TRUE(term.Cursor().visible);
  EXPECT_FALSE(term.Cursor().block);
}

TEST(ScriptedKeys, ParsesNamedKeysAndRejectsUnknownOnes) {
  std::vector<keys::KeyPress> keys;
  std::string error;
  ASSERT_TRUE(platform::ParseKeyScript("A{Enter}{F10}{Ctrl+Y}{x80}{Alt+z}", keys, error)) << error;
  // Ctrl+Y gives 19h, Y being the 25th letter; {x80} is a bare byte with scan code 0; F10 and
  // Alt+z have no character, just a scan code.
  const std::vector<keys::KeyPress> expected{
      {'A', 0x1E}, {13, 0x1C}, {0, 0x44}, {0x19, 0x15}, {0x80, 0}, {0, 0x2C}};
  EXPECT_EQ(keys, expected);
  keys.clear();
  EXPECT_FALSE(platform::ParseKeyScript("{Nope}", keys, error));
  EXPECT_FALSE(platform::ParseKeyScript("{Enter", keys, error));
}

}  // namespace
}  // namespace vexa
