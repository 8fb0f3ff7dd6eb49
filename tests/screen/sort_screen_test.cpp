// The sort command on the scripted terminal: its dialog at exact cells, what each accepted key
// does to the sort index and the sort letter, ignored keys, and the one beep of every path.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "browse/sort.h"
#include "catalog/store.h"
#include "console/frames.h"
#include "platform/console.h"
#include "support/catalog_fixture.h"
#include "support/screen_test.h"

namespace vexa {
namespace {

using catalog::SortOrder;

// Screen and catalogue both fresh, and a small catalogue whose four orders all differ:
// slot 1 [ZED] (free 5), 2 B (9 bytes, 1990), 3 [ALPHA] (free 1), 4 A (3 bytes, 1985).
class SortScreen : public support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    support::ResetCatalogForTest();
    ASSERT_TRUE(support::AddTestVolume({"ZED", 5, {{"B", 9, support::PackDateTime(1990, 1, 1)}}, {}}));
    ASSERT_TRUE(support::AddTestVolume({"ALPHA", 1, {{"A", 3, support::PackDateTime(1985, 1, 1)}}, {}}));
  }
  void TearDown() override {
    support::ResetCatalogForTest();
    ScreenTest::TearDown();
  }

  static std::vector<std::int16_t> Index() {
    return {catalog::SortIndex[1], catalog::SortIndex[2], catalog::SortIndex[3], catalog::SortIndex[4]};
  }
  // A row of the message box: the side lines and 51 interior cells.
  static std::string BoxRow(const std::string& text) {
    std::string row = text;
    row.resize(51, ' ');
    return "\xB3" + row + "\xB3";
  }
};

const std::string kDouble = "\xCD";

std::string Line(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += kDouble;
  return text;
}

TEST_F(SortScreen, DialogStandsInTheMessageBoxAtItsCells) {
  term.Type("1");
  browse::SortCatalog();
  EXPECT_TRUE(TextAt(3, 15, "\xD5[ Sort by: ]" + Line(39) + "\xB8"));
  EXPECT_TRUE(TextAt(3, 16, BoxRow("1)  Filename           3)  Date")));
  EXPECT_TRUE(TextAt(3, 17, BoxRow("2)  File Size          4)  Vol/Filename")));
  EXPECT_TRUE(TextAt(3, 18, BoxRow("                       5)  Unsorted")));
  EXPECT_TRUE(TextAt(3, 19, BoxRow(" Your choice 1 - Sorting...")));
  EXPECT_TRUE(TextAt(3, 20, "\xD4" + Line(51) + "\xBE"));
  EXPECT_TRUE(RowIs(21, ""));
  EXPECT_EQ(Attr(3, 15), 0x70) << Dump();  // frame: role 6 of the monochrome set
  EXPECT_EQ(Attr(5, 16), 0x07) << Dump();  // contents: role 7
  EXPECT_TRUE(console::MessageBoxOpen);
}

// Each accepted key, from a catalogue in date order (1, 3, 4, 2; letter D).
TEST_F(SortScreen, EachAcceptedKeyActsAndBeepsOnce) {
  struct Case {
    const char* script;
    char shown;  // the character written after " Your choice "
    SortOrder kind;
    std::vector<std::int16_t> index;
  };
  const std::vector<Case> cases{
      {"1", '1', SortOrder::kName, {3, 1, 4, 2}},
      {"2", '2', SortOrder::kSize, {3, 4, 1, 2}},
      {"3", '3', SortOrder::kDate, {1, 3, 4, 2}},
      {"4", '4', SortOrder::kVolumeName, {3, 4, 1, 2}},
      {"5", '5', SortOrder::kUnsorted, {1, 2, 3, 4}},
      {"{Esc}", '\x1B', SortOrder::kDate, {1, 3, 4, 2}},  // nothing changes, yet it is written and beeps
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    platform::ScriptedTerminal script(c.script);
    crt::AttachTerminal(&script);
    console::MessageBoxOpen = false;
    catalog::RestoreSlotOrder();
    browse::SortBy(SortOrder::kDate);
    ASSERT_EQ(Index(), (std::vector<std::int16_t>{1, 3, 4, 2}));

    browse::SortCatalog();
    EXPECT_TRUE(TextAt(4, 19, std::string(" Your choice ") + c.shown + " - Sorting..."));
    EXPECT_EQ(catalog::SortKind, c.kind);
    EXPECT_EQ(Index(), c.index);
    EXPECT_EQ(script.Tones(), std::vector<int>{1000});
    EXPECT_EQ(script.ClockMs(), 100);
    EXPECT_TRUE(script.ScriptDone());
    EXPECT_TRUE(support::CatalogIsSound());
    crt::AttachTerminal(&term);
  }
}

// Keys without a character deliver a scan code; Alt+N and Alt+M have 31h and 32h, the codes of
// "1" and "2", and must not choose a sort.
TEST_F(SortScreen, OtherKeysAreIgnoredWithoutASound) {
  term.Type("x{F1}{Alt+N}{Alt+M}{Left}9{Enter}0{Space}6{x00}3");
  browse::SortCatalog();
  EXPECT_TRUE(TextAt(4, 19, " Your choice 3 - Sorting...     "));
  EXPECT_EQ(catalog::SortKind, SortOrder::kDate);
  EXPECT_EQ(Index(), (std::vector<std::int16_t>{1, 3, 4, 2}));
  EXPECT_EQ(term.Tones(), std::vector<int>{1000});
  EXPECT_TRUE(term.ScriptDone());
}

TEST_F(SortScreen, EmptyCatalogueStillTakesTheLetterAndBeeps) {
  support::ResetCatalogForTest();
  term.Type("4");
  browse::SortCatalog();
  EXPECT_EQ(catalog::SortKind, SortOrder::kVolumeName);
  EXPECT_EQ(catalog::SlotCount, 0);
  EXPECT_EQ(term.Tones(), std::vector<int>{1000});
  EXPECT_TRUE(support::CatalogIsSound());
}

}  // namespace
}  // namespace vexa
