// A test fixture for screens on the scripted terminal: attaches a fresh terminal, resets the
// console and the toolkit's program-wide state, and compares cells with a screen dump on failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/scripted_terminal.h"

namespace vexa::support {

class ScreenTest : public ::testing::Test {
 protected:
  // A fresh console on `term`, colour set 3, no message box open, no screen buffer saved;
  // TearDown detaches the terminal and leaves the toolkit state reset the same way.
  void SetUp() override;
  void TearDown() override;

  // Columns from..to (inclusive) of a row of the video memory as raw bytes.
  static std::string Cells(int row, int from = 1, int to = 80);
  static std::uint8_t Char(int column, int row);
  static std::uint8_t Attr(int column, int row);
  // All 25 rows of the video memory, numbered.
  static std::string Dump();

  // The text stands at (column, row) of the screen; prints the screen when it does not.
  static ::testing::AssertionResult TextAt(int column, int row, std::string_view text);
  // The whole row is the text padded with blanks to 80 columns.
  static ::testing::AssertionResult RowIs(int row, std::string_view text);

  platform::ScriptedTerminal term;
};

}  // namespace vexa::support
