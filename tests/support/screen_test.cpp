// The screen fixture: a console reset on a scripted terminal, and cell comparisons that print
// the whole screen when they fail.
#include "support/screen_test.h"

#include "console/colours.h"
#include "console/direct.h"
#include "console/frames.h"
#include "platform/console.h"

namespace vexa::support {

namespace {

// Puts the screen toolkit in a known state around each test and checks what was drawn by reading
// the video memory. SetUp attaches the scripted terminal before resetting the toolkit, and
// TearDown detaches it before resetting again. TextAt and RowIs compare through Cells, which
// gathers single bytes from Char, and add a screen dump to a failure.
void ResetToolkitState() {
  console::ResetColourState();
  console::ResetFrameState();
  console::ResetScreenBufferState();
}

}  // namespace

void ScreenTest::SetUp() {
  crt::AttachTerminal(&term);
  ResetToolkitState();
}

void ScreenTest::TearDown() {
  crt::AttachTerminal(nullptr);
  ResetToolkitState();
}

std::string ScreenTest::Cells(int row, int from, int to) {
  std::string text;
  for (int c = from; c <= to; ++c) text.push_back(static_cast<char>(Char(c, row)));
  return text;
}

std::uint8_t ScreenTest::Char(int column, int row) {
  // A cell is two bytes, character then attribute, and positions count from 1: column 3, row 2 has
  // its character at (80 + 2) * 2 = 164 and its attribute at 165.
  return crt::Cells()[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2)];
}

std::uint8_t ScreenTest::Attr(int column, int row) {
  return crt::Cells()[static_cast<std::size_t>(((row - 1) * 80 + column - 1) * 2 + 1)];
}

std::string ScreenTest::Dump() { return platform::DumpScreen(crt::Cells()); }

::testing::AssertionResult ScreenTest::TextAt(int column, int row, std::string_view text) {
  const std::string found = Cells(row, column, column + static_cast<int>(text.size()) - 1);
  if (found == text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at column " << column << ", row " << row << ": expected \"" << text
                                       << "\", found \"" << found << "\"\n"
                                       << Dump();
}

::testing::AssertionResult ScreenTest::RowIs(int row, std::string_view text) {
  std::string expected(text);
  expected.resize(80, ' ');
  return TextAt(1, row, expected);
}

}  // namespace vexa::support
