// The line editor: the field on the screen, its key table with the beeps, and its terminators,
// each case checked on the text, the last key, the tones and the field as shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/line_editor.h"
#include "platform/console.h"
#include "support/screen_test.h"

namespace vexa {
namespace {

using namespace console;

// Runs EditLine on scripted keys and checks the edited text, the key that ended it, the tones and
// the field on the screen. The caller's string is both the default and the result, changed in
// place. The field takes maxLength + 2 columns from the given window column, brackets included.
// EditLine returns only on a terminator, so a script without one ends in ScriptExhausted.
class ConsoleLineEditor : public support::ScreenTest {};

const KeySet kEnter = KeysOf("\r");
const KeySet kEnterEscape = KeysOf("\r\x1B");

TEST_F(ConsoleLineEditor, DrawsTheBracketedFieldInTheWindow) {
  crt::SetWindow(3, 10, 60, 14);
  term.Type("{Enter}");
  std::string text;
  std::uint8_t last = 0;
  // The opening bracket is at window column 26, the 12 text columns are 27 to 38, and the closing
  // bracket is at 39. With the window starting at column 3, these brackets are screen columns 28
  // and 41.
  EditLine(text, 12, 26, 1, kEnter, last);
  // Window column 26 of window row 2 is screen column 28 of row 11.
  EXPECT_TRUE(TextAt(28, 11, "[            ]"));
  // The cells on both sides of the field must stay untouched.
  EXPECT_EQ(Char(27, 11), ' ');
  EXPECT_EQ(Char(42, 11), ' ');
  // While it waited for the key the cursor stood on the field's first column.
  EXPECT_EQ(term.Cursor().column, 29);
  EXPECT_EQ(term.Cursor().row, 11);
  EXPECT_EQ(last, keys::kEnter);
  // On leaving, the cursor stands in the closing bracket's column.
  EXPECT_EQ(crt::CursorColumn(), 39);
  EXPECT_EQ(crt::CursorRow(), 2);
}

struct EditCase {
  const char* what;
  std::string text;
  int maxLength;
  const char* script;
  std::string result;
  // A refused key sounds one tone, so this also counts the refused keys.
  std::size_t beeps;
  // The defaults fit the cases that end with Enter, so only the others name a terminator and last
  // key.
  KeySet terminators = kEnter;
  std::uint8_t last = keys::kEnter;
};

TEST_F(ConsoleLineEditor, KeysEditTheTextAsTheTableSays) {
  // A character typed first replaces the whole default, while moving first keeps it, and Home
  // brings the replacing back. In a full field of 6, Z typed at the fourth place pushes F out and
  // gives ABCZDE, but at the end there is no room and it beeps. Ctrl-Y after two steps right cuts
  // ABCDE to AB. Being in the terminator set is not always enough: a cursor key as the first key
  // does not end the edit even with 255 in it, and 80h to FEh are swallowed before the editor
  // could compare them.
  const std::vector<EditCase> cases{
      {"first key replaces the default", "C:\\CATALOG", 20, "D{Enter}", "D", 0},
      {"End then type appends", "C:\\CATALOG", 20, "{End}D{Enter}", "C:\\CATALOGD", 0},
      {"Home then type replaces", "ABC", 10, "{Right}{Home}X{Enter}", "X", 0},
      {"typing into a full field drops its last character", "ABCDEF", 6, "{Right}{Right}{Right}Z{Enter}",
       "ABCZDE", 0},
      {"typing at the end of a full field beeps", "ABCDEF", 6, "{End}Z{Enter}", "ABCDEF", 1},
      {"typing past the maximum beeps", "", 3, "ABCD{Enter}", "ABC", 1},
      {"Ctrl-Y deletes behind the cursor", "ABCDE", 10, "{Right}{Right}{Ctrl+Y}{Enter}", "AB", 0},
      {"Backspace at the start beeps", "ABC", 10, "{Bksp}{Enter}", "ABC", 1},
      {"Left at the start beeps", "ABC", 10, "{Left}{Enter}", "ABC", 1},
      {"Right at the end beeps", "ABC", 10, "{End}{Right}{Enter}", "ABC", 1},
      {"Backspace deletes in front of the cursor", "ABCD", 10, "{End}{Left}{Bksp}{Enter}", "ABD", 0},
      {"Backspace then type", "ABCD", 10, "{End}{Bksp}{Bksp}XY{Enter}", "ABXY", 0},
      {"Delete removes under the cursor", "ABCD", 10, "{Right}{Del}{Enter}", "ACD", 0},
      {"Delete at the end does nothing", "ABCD", 10, "{End}{Del}{Enter}", "ABCD", 0},
      {"Right then type inserts", "ABCD", 10, "{Right}{Right}xy{Enter}", "ABxyCD", 0},
      {"Left then type inserts", "ABCD", 10, "{End}{Left}-{Enter}", "ABC-D", 0},
      {"control characters change nothing", "ABC", 10, "{Tab}{Ctrl+A}{x7F}{Enter}", "ABC", 0},
      {"other keys without a character do nothing", "ABC", 10, "{Up}{Down}{Ins}{F1}{PgDn}{Enter}", "ABC", 0},
      {"Escape ends when it is a terminator", "ABC", 10, "{End}Q{Esc}", "ABCQ", 0, kEnterEscape, keys::kEscape},
      {"Escape is ignored when it is not", "ABC", 10, "{Esc}{End}Q{Enter}", "ABCQ", 0},
      {"a cursor key first never ends, even with 255 a terminator", "ABC", 10, "{Down}{F1}{End}Z{Enter}", "ABCZ",
       0, KeysOf("\r").Add(keys::kNoChar)},
      {"80h-FEh never reach the editor", "AB", 10, "{x80}{xE1}{xFE}{End}Q{Enter}", "ABQ", 0,
       KeysOf("\r\x80\xE1\xFE")},
      {"a text longer than the field is cut", "ABCDEFGH", 5, "{End}{Enter}", "ABCDE", 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ScriptedTerminal script(c.script);
    crt::AttachTerminal(&script);
    // The case is constant and EditLine changes its argument, so it works on a copy.
    std::string text = c.text;
    std::uint8_t last = 0;
    EditLine(text, c.maxLength, 26, 1, c.terminators, last);
    EXPECT_EQ(text, c.result);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(script.Tones().size(), c.beeps);
    EXPECT_EQ(script.KeysLeft(), 0U);
    // The field showed the edited text while the last key was awaited, and still does.
    const std::string field =
        "[" + c.result + std::string(static_cast<std::size_t>(c.maxLength) - c.result.size(), ' ') + "]";
    // Row counts characters from 0, so 25 is column 26. The text is padded to the full width, so a
    // character left behind by a deletion would show: AB in a field of 10 needs eight blanks after
    // it.
    EXPECT_EQ(script.Row(2).substr(25, field.size()), field) << script.Dump();
    EXPECT_TRUE(TextAt(26, 2, field));
    EXPECT_EQ(crt::CursorColumn(), 26 + c.maxLength + 1);
    // The local script must not stay attached after this round.
    crt::AttachTerminal(&term);
  }
}

TEST_F(ConsoleLineEditor, BeepIsTheWarningTone) {
  // Left at the start is refused, which is the shortest way to a single beep. Its pitch and length
  // have to match those of Beep().
  term.Type("{Left}{Enter}");
  std::string text = "X";
  std::uint8_t last = 0;
  EditLine(text, 5, 1, 0, kEnter, last);
  EXPECT_EQ(term.Tones(), std::vector<int>{1000});
  EXPECT_EQ(term.ClockMs(), 100);
}

TEST_F(ConsoleLineEditor, WaitsOnWhileNoTerminatorCame) {
  // Three keys that leave the field open. The exception comes from asking for a fourth, so neither
  // typed text nor a cursor key made the editor return.
  term.Type("AB{Left}");
  std::string text;
  std::uint8_t last = 0;
  EXPECT_THROW(EditLine(text, 8, 1, 0, kEnter, last), platform::ScriptExhausted);
}

}  // namespace
}  // namespace vexa
