// The browser's screen at exact cells: the three kinds of line with their colours, the title
// with the header and position texts, the help line of each mode, hidden directory entries,
// and the empty list.
#include <string>

#include "browse/sort.h"
#include "console/text.h"
#include "platform/console.h"
#include "screen/browser_fixture.h"

namespace vexa::browsetest {
namespace {

using console::PadRight;

// Slots: 1 volume DISK1, 2 BIG.DAT, 3 A.TXT, 4 the directory SRC, 5 SRC\MAIN.C; a second
// volume WORK in slot 6 without files.
void MakeLayoutCatalogue() {
  support::VolumeSpec disk{"DISK1", 1234, {{"BIG.DAT", 100000000, kJuly4th1988}, {"A.TXT", 512, kJuly4th1988}},
                           {{"SRC", {{"MAIN.C", 42, kJuly4th1988}}}}};
  ASSERT_TRUE(support::AddTestVolume(disk));
  ASSERT_TRUE(support::AddTestVolume({"WORK", 7, {}, {}}));
  ASSERT_TRUE(support::AttachTestComment(1, "MAIN DISK"));
  ASSERT_TRUE(support::AttachTestComment(3, "HELLO"));
  ASSERT_TRUE(support::AttachTestComment(4, "SOURCES"));
}

std::string Line(std::string_view text) { return PadRight(text, 78, ' '); }

// The attribute of a role in the colour set in use.
std::uint8_t RoleAttribute(console::ColourRole role) {
  const console::RoleColours c = console::RoleColour(role);
  return static_cast<std::uint8_t>(c.background * 16 + c.foreground);
}

TEST_F(BrowserTest, LinesOfTheCatalogueAtExactCells) {
  MakeLayoutCatalogue();
  console::ColourSetIndex = 1;  // the colour set where every line kind has its own colours
  Browse(1, "{Down}{Down}{Down}{Down}{Esc}");
  EXPECT_TRUE(TextAt(2, 2, Line("VOL -\x10 DISK1       FREE \x10  1234 K  MAIN DISK")));
  EXPECT_TRUE(TextAt(2, 3, Line("BIG.DAT        100000000  07/04/88")));  // nine digits push the date right
  EXPECT_TRUE(TextAt(2, 4, Line("A.TXT               512  07/04/88  HELLO")));
  EXPECT_TRUE(TextAt(2, 5, Line("<DIR> \\SRC" + std::string(37, ' ') + "00/00/80  SOURCES")));
  EXPECT_TRUE(TextAt(2, 6, Line("MAIN.C               42  07/04/88")));
  EXPECT_TRUE(TextAt(2, 7, Line("VOL -\x10 WORK        FREE \x10     7 K  ")));
  EXPECT_TRUE(TextAt(37, 2, "MAIN DISK"));  // comments start in column 37
  EXPECT_TRUE(TextAt(37, 4, "HELLO"));

  struct Colour {
    int row;
    console::ColourRole role;
  };
  const Colour colours[] = {{2, console::kVolumeLineRole}, {3, console::kFileLineRole},
                            {5, console::kDirectoryLineRole}, {6, console::kHighlightBarRole},
                            {7, console::kVolumeLineRole}};
  for (const Colour& c : colours) {
    SCOPED_TRACE(c.row);
    for (int column : {2, 40, 79}) EXPECT_EQ(Attr(column, c.row), RoleAttribute(c.role)) << Dump();
  }
  // The title with the header text of the current entry (MAIN.C in SRC) and the position text.
  EXPECT_TRUE(TextAt(1, 1, "\xD5[ EDIT COMMENTS ] [VOL\\PATH \x10 DISK1\\SRC"));
  EXPECT_TRUE(TextAt(21, 1, PadRight("VOL\\PATH \x10 DISK1\\SRC", 40, ' ') + "   ] Line=   5/   6\xB8"));
  EXPECT_EQ(Attr(21, 1), RoleAttribute(console::kBrowserHeaderRole));
  EXPECT_EQ(Attr(71, 1), RoleAttribute(console::kBrowserFrameRole));
  EXPECT_EQ(Attr(1, 25), RoleAttribute(console::kBrowserHelpRole));
  EXPECT_EQ(Attr(80, 25), RoleAttribute(console::kBrowserHelpRole));
}

TEST_F(BrowserTest, TitleAndHelpLineOfEachMode) {
  MakeLayoutCatalogue();
  struct Case {
    int mode;
    const char* caption;
    int helpColumn;
    const char* help;
    const char* header;  // of the first entry
  };
  const Case cases[] = {
      {1, "[ EDIT COMMENTS ] ", 17, "Sort [U]  [ cursor keys move, <ESC> exits,  F)ind, N)ext, E)dit]",
       "VOL\\PATH \x10 DISK1\\"},
      {2, "[ DISPLAY FILES ] ", 17, "Sort [U]  [ cursor keys move, <ESC> exits,  F)ind, N)ext, E)dit]",
       "VOL\\PATH \x10 DISK1\\"},
      {3, "[ DELETE VOLUME ] ", 20, "[ cursor keys move, <ESC> exits, D)elete vol, V)ol name chang",
       "Number of Files \x10     4"},
      {4, "[ SELECT VOLUME ] ", 20, "[ cursor keys move, <ESC> exits, <RETURN> to select Volume ]",
       "Number of Files \x10     4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    crt::AttachTerminal(&term);  // a blank screen: the help line keeps the characters under it
    Browse(c.mode, "{Esc}");
    EXPECT_TRUE(TextAt(1, 1, "\xD5" + std::string(c.caption) + "[" + PadRight(c.header, 40, ' ')));
    EXPECT_TRUE(RowIs(25, std::string(static_cast<std::size_t>(c.helpColumn - 1), ' ') + c.help));
    EXPECT_TRUE(TextAt(71, 1, c.mode >= 3 ? "   1/   2" : "   1/   6"));
  }
}

TEST_F(BrowserTest, VolumeListLinesAndHeader) {
  MakeLayoutCatalogue();
  console::ColourSetIndex = 1;
  Browse(3, "{Down}{Esc}");
  EXPECT_TRUE(TextAt(2, 2, Line("VOL -\x10 DISK1       FREE \x10  1234 K  MAIN DISK")));
  EXPECT_TRUE(TextAt(2, 3, Line("VOL -\x10 WORK        FREE \x10     7 K  ")));
  EXPECT_EQ(Attr(2, 2), RoleAttribute(console::kFileLineRole));  // volume lines of the list use role 18
  EXPECT_EQ(Attr(2, 3), RoleAttribute(console::kHighlightBarRole));
  EXPECT_TRUE(TextAt(21, 1, PadRight("Number of Files \x10     0", 40, ' ')));
  EXPECT_TRUE(TextAt(71, 1, "   2/   2"));
}

TEST_F(BrowserTest, SortedCatalogueHidesDirectoryEntries) {
  MakeLayoutCatalogue();
  browse::SortBy(catalog::SortOrder::kName);
  // Name order: the volume entries, the directory entry (hidden), then the files by name.
  Browse(1, "{Down}{Down}{Down}{Down}{Down}{Esc}");
  EXPECT_TRUE(TextAt(2, 2, "VOL -\x10 DISK1"));
  EXPECT_TRUE(TextAt(2, 3, "VOL -\x10 WORK"));
  EXPECT_TRUE(TextAt(2, 4, "A.TXT"));
  EXPECT_TRUE(TextAt(2, 5, "BIG.DAT"));
  EXPECT_TRUE(TextAt(2, 6, "MAIN.C"));
  EXPECT_TRUE(TextAt(2, 7, std::string(78, ' ')));
  EXPECT_TRUE(TextAt(17, 25, "Sort [N]"));
  // Down stopped on the last visible entry: MAIN.C, position 6 of 6, in SRC.
  EXPECT_TRUE(TextAt(21, 1, PadRight("VOL\\PATH \x10 DISK1\\SRC", 40, ' ')));
  EXPECT_TRUE(TextAt(71, 1, "   6/   6"));
  EXPECT_EQ(HighlightedRows(crt::Cells()), std::vector<int>{5});
}

TEST_F(BrowserTest, EmptyListShowsNoLinesAndKeysDoNothing) {
  struct Case {
    int mode;
    const char* keys;
  };
  // Movement and entry keys do nothing; a search finds nothing (its report takes a key);
  // Enter and ESC end the browser.
  const std::string kEarlier("\0EARLIER    ", 12);
  const Case cases[] = {
      {1, "{Down}{End}{PgDn}{Up}EM{Enter}"},
      {2, "S1X{Enter}{Enter}{Esc}"},
      {3, "DVEM{Home}{Esc}"},
      {4, "{Enter}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    browse::SelectedVolumeName = kEarlier;
    Browse(c.mode, c.keys);
    EXPECT_TRUE(TextAt(21, 1, std::string(40, ' ')));
    EXPECT_TRUE(TextAt(71, 1, "   1/   0"));
    for (int row = 2; row <= 23; ++row) EXPECT_TRUE(TextAt(2, row, std::string(78, ' ')));
    EXPECT_EQ(catalog::SlotCount, 0);
    EXPECT_EQ(browse::SelectedVolumeName, kEarlier);
  }
}

TEST_F(BrowserTest, EnterEndsEveryModeAndLettersAreCaseBlind) {
  MakeLayoutCatalogue();
  for (int mode : {1, 2, 3, 4}) {
    SCOPED_TRACE(mode);
    Browse(mode, "{Enter}");
  }
  // A lower-case key acts like its capital: "e" edits the comment of the first entry.
  Browse(1, "e{End}!{Enter}{Esc}");
  EXPECT_EQ(catalog::SlotTable[1].comment->text.str(), "MAIN DISK!");
}

}  // namespace
}  // namespace vexa::browsetest
