// The key wait behind single-key prompts, key sets, the warning tone, the cursor shape, and
// the drive selection on a host of temporary directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "console/keyboard.h"
#include "platform/console.h"
#include "platform/dos_host.h"
#include "support/screen_test.h"

namespace vexa {
namespace {

using namespace console;

// Feeds scripted keys to the key wait and checks both the key returned and how many remain queued,
// since keys outside the set are swallowed and later ones must stay. A key without a character is
// delivered as 255 plus a scan code, so it passes only if the set contains 255. Tones, elapsed
// time and cursor shape are read from the scripted terminal. The drive test needs no screen and
// runs on a host of its own.
class ConsoleKeys : public support::ScreenTest {};

TEST_F(ConsoleKeys, WaitKeyIgnoresKeysOutsideTheSet) {
  struct Case {
    const char* script;
    KeySet allowed;
    std::uint8_t key;
    std::uint8_t extended;
    std::size_t keysLeft;
  };
  const KeySet yesNo = KeysOf("YNyn");
  // In the first script Alt+N is refused although N is allowed, because it carries no character.
  // In the third, x is swallowed, N ends the wait and Enter stays queued.
  const std::vector<Case> cases{
      {"a{Left}{F1}{Up}{Enter}{Esc}1{Alt+N}{x00}n", yesNo, 'n', 0, 0},
      {"Y", yesNo, 'Y', 0, 0},
      {"xN{Enter}", yesNo, 'N', 0, 1},
      // With 255 in the set, a key without a character comes back as 255 and its scan code.
      {"a{Left}Y", KeysOf("Y").Add(keys::kNoChar), keys::kNoChar, keys::kLeft, 1},
      {"{Alt+X}", KeysOf("").Add(keys::kNoChar), keys::kNoChar, 0x2D, 0},
      {"{Del}", kAnyKey, keys::kNoChar, keys::kDel, 0},
      {"{Esc}", KeyRange(0x00, 0x7F), keys::kEscape, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    platform::ScriptedTerminal script(c.script);
    crt::AttachTerminal(&script);
    // Both start at 1, so a result of 0 in extended must have been written by the call.
    std::uint8_t key = 1;
    std::uint8_t extended = 1;
    WaitKey(c.allowed, key, extended);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(extended, c.extended);
    EXPECT_EQ(script.KeysLeft(), c.keysLeft);
    // The script ends with this round, so the fixture's terminal is attached again before it goes.
    crt::AttachTerminal(&term);
  }
}

TEST(ConsoleKeySet, BuildsFromRangesAndLists) {
  constexpr KeySet digits = KeyRange('0', '9');
  EXPECT_TRUE(digits.Contains('0'));
  EXPECT_TRUE(digits.Contains('9'));
  // The slash and the colon are the direct neighbours of '0' and '9', so an error of one at either
  // end shows.
  EXPECT_FALSE(digits.Contains('/'));
  EXPECT_FALSE(digits.Contains(':'));
  // A range given backwards is empty. Its ends are not swapped.
  EXPECT_FALSE(KeyRange('9', '0').Contains('5'));
  const KeySet both = digits | KeysOf("\x1B").Add(keys::kNoChar);
  EXPECT_TRUE(both.Contains('5'));
  EXPECT_TRUE(both.Contains(keys::kEscape));
  EXPECT_TRUE(both.Contains(0xFF));
  EXPECT_FALSE(both.Contains(0xFE));
  EXPECT_TRUE(kAnyKey.Contains(0x00));
  EXPECT_TRUE(kAnyKey.Contains(0x80));
  EXPECT_EQ(KeysOf("ab"), KeySet{}.AddRange('a', 'b'));
}

TEST_F(ConsoleKeys, BeepSoundsOneThousandHertzForOneHundredMilliseconds) {
  Beep();
  EXPECT_EQ(term.Tones(), std::vector<int>{1000});
  EXPECT_EQ(term.ClockMs(), 100);
}

TEST_F(ConsoleKeys, CursorHidesAndShowsAsTheUnderline) {
  HideCursor();
  // The terminal learns of a cursor change only when the screen is presented.
  crt::Present();
  EXPECT_FALSE(term.Cursor().visible);
  ShowCursor();
  crt::Present();
  EXPECT_TRUE(term.Cursor().visible);
  EXPECT_FALSE(term.Cursor().block);
}

TEST(ConsoleDrives, SelectDriveMakesTheLetterCurrentAndFlagsOtherDrives) {
  const std::filesystem::path root = std::filesystem::temp_directory_path();
  dos::HostOptions options;
  // Both letters may share a directory, since only the letter is under test.
  options.driveMap = "C=" + root.string() + ";E=" + root.string();
  options.cwd = root.string();
  dos::ScopedHost host(options);
  // Drops any code left from setting up the host, so the first case starts from 0.
  dos::TakeIoResult();
  struct Case {
    char letter;
    int drive;
    int code;
  };
  // D has no mapping but still becomes current, with code 15. '1' and '[' are not letters, so they
  // give the same code and leave drive 2 selected. The order counts: the C before them sets that
  // 2.
  const Case cases[] = {{'E', 4, 0}, {'c', 2, 0}, {'D', 3, 15}, {'C', 2, 0}, {'1', 2, 15}, {'[', 2, 15}};
  for (const Case& c : cases) {
    SelectDrive(c.letter);
    EXPECT_EQ(CurrentDrive(), c.drive) << c.letter;
    EXPECT_EQ(dos::TakeIoResult(), c.code) << c.letter;
  }
}

}  // namespace
}  // namespace vexa
