// The browser's search keys on the screen: the search box and where it goes, hits by name and
// by comment, find next, both not-found reports, ESC at either prompt, the "Srch: " mark, and
// the placement of the hit on the page, directory entries hidden or shown.
#include <string>

#include "browse/sort.h"
#include "console/text.h"
#include "platform/console.h"
#include "screen/browser_fixture.h"

namespace vexa::browsetest {
namespace {

using platform::ScriptExhausted;

class PatternSearch : public BrowserTest {
 protected:
  // Slots: 1 DISK1, 2 READ.ME, 3 MYREAD.ME, 4 ROAD.TXT, 5 the directory DOCS, 6 README.TXT
  // ("MONTHLY REPORT"), 7 A.TXT ("FIX X"), 8 WORK, 9 AB.TXT ("ReadMe"), 10 DISK2, 11 XAB.
  void SetUp() override {
    BrowserTest::SetUp();
    ASSERT_TRUE(support::AddTestVolume({"DISK1", 10, {{"READ.ME", 1, 0}, {"MYREAD.ME", 2, 0}, {"ROAD.TXT", 3, 0}},
                                        {{"DOCS", {{"README.TXT", 4, 0}, {"A.TXT", 5, 0}}}}}));
    ASSERT_TRUE(support::AddTestVolume({"WORK", 20, {{"AB.TXT", 6, 0}}, {}}));
    ASSERT_TRUE(support::AddTestVolume({"DISK2", 30, {{"XAB", 7, 0}}, {}}));
    ASSERT_TRUE(support::AttachTestComment(6, "MONTHLY REPORT"));
    ASSERT_TRUE(support::AttachTestComment(7, "FIX X"));
    ASSERT_TRUE(support::AttachTestComment(9, "ReadMe"));
  }
};

TEST_F(PatternSearch, NewSearchFindsTheNextMatchAndHighlightsIt) {
  struct Case {
    const char* before;  // keys that place the highlight first
    const char* kind;
    const char* pattern;
    const char* position;  // the position text afterwards
  };
  const Case cases[] = {
      {"", "1", "READ", "   2/  11"},
      {"{Down}", "1", "*READ", "   3/  11"},
      {"{Down}", "1", "R?AD", "   4/  11"},
      {"{Down}{Down}{Down}", "1", "?", "   5/  11"},  // the directory entry: shown in slot order
      {"", "1", "*AB", "   9/  11"},
      {"", "1", "+DISK", "  10/  11"},
      {"", "2", "\\REP", "   6/  11"},
      {"", "2", "\\X", "   7/  11"},
      {"", "2", "readme", "   9/  11"},
      {"", "1", "a.txt", "   7/  11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.pattern);
    Browse(1, std::string(c.before) + "S" + c.kind + c.pattern + "{Enter}{Esc}");
    EXPECT_TRUE(TextAt(71, 1, c.position));
    EXPECT_TRUE(PageShowsCurrentEntry(crt::Cells(), 1));
    EXPECT_EQ(browse::SearchPattern, console::UpperCase(c.pattern));
    EXPECT_EQ(browse::SearchKind, c.kind[0]);
  }
}

TEST_F(PatternSearch, FindNextGoesOnAfterTheHitAndStopsAtTheEnd) {
  // F and L are the other two keys; N and L repeat the search from the entry after the hit.
  Browse(2, "F1*READ{Enter}NL{Esc}");
  EXPECT_TRUE(TextAt(71, 1, "   6/  11"));
  EXPECT_TRUE(TextAt(1, 25, "Srch: *READ    "));
  // From the last entry nothing is examined: the report comes at once, the position stays.
  term.Type("{End}N");
  EXPECT_THROW(browse::BrowseCatalog(1), ScriptExhausted);
  EXPECT_TRUE(TextAt(3, 15, "\xD5[Find Next]"));
  EXPECT_TRUE(TextAt(4, 17, " [*READ] Not Found - press any key"));
  EXPECT_TRUE(TextAt(71, 1, "  11/  11"));
}

TEST_F(PatternSearch, SearchBoxBelowOrAboveTheHighlight) {
  struct Case {
    std::string before;
    int top;  // the box's frame row
  };
  const Case cases[] = {{"", 15}, {"{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}", 15},
                        {"{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}{Down}", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    term.Type(c.before + "S1");
    EXPECT_THROW(browse::BrowseCatalog(1), ScriptExhausted);  // the pattern editor waits
    EXPECT_TRUE(TextAt(3, c.top, "\xD5[ SEARCH ]\xCD"));
    EXPECT_TRUE(TextAt(4, c.top + 1, "Codes: + Vol, \\ Word, ? Any, * Repeat Any"));
    EXPECT_TRUE(TextAt(4, c.top + 2, "Your choice: Find Filename"));
    EXPECT_TRUE(TextAt(4, c.top + 3, "Enter Search String:"));
    EXPECT_TRUE(TextAt(7, c.top + 4, "[" + std::string(40, ' ') + "]"));
    EXPECT_TRUE(TextAt(55, c.top + 5, "\xBE"));
    crt::AttachTerminal(&term);
  }
}

TEST_F(PatternSearch, EscapeAtTheChoiceLeavesNothingToFind) {
  browse::SearchPattern = "READ";
  browse::SearchKind = '1';
  term.Type("S{Esc}N");
  EXPECT_THROW(browse::BrowseCatalog(1), ScriptExhausted);  // the not-found report waits
  EXPECT_EQ(browse::SearchKind, '\x1b');
  EXPECT_TRUE(TextAt(4, 17, " [READ] Not Found - press any key"));
  EXPECT_TRUE(TextAt(71, 1, "   1/  11"));
}

TEST_F(PatternSearch, EscapeInThePatternKeepsThePatternAndSearchesNothing) {
  Browse(1, "S1xab{Esc}{Esc}");
  EXPECT_EQ(browse::SearchPattern, "XAB");
  EXPECT_TRUE(TextAt(1, 25, "Srch: XAB      "));
  EXPECT_TRUE(TextAt(71, 1, "   1/  11"));
  Browse(1, "N{Esc}");  // a later find next uses it
  EXPECT_TRUE(TextAt(71, 1, "  11/  11"));
}

TEST_F(PatternSearch, NotFoundReports) {
  // A plain search: one report in the search box, one key. Word by word: a first report and a
  // key, then the same report.
  struct Case {
    const char* keys;
    const char* firstReport;  // on the box's last row when the script runs out
  };
  const Case cases[] = {
      {"S2+DISK{Enter}", " [+DISK] Not Found - press any key"},
      {"S2\\ZZZ{Enter}{Enter}", " [\\ZZZ] Not Found - press any key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    term.Type(c.keys);
    EXPECT_THROW(browse::BrowseCatalog(1), ScriptExhausted);
    EXPECT_TRUE(TextAt(4, 18, c.firstReport));
    EXPECT_TRUE(TextAt(71, 1, "   1/  11"));
    crt::AttachTerminal(&term);
    Browse(1, std::string(c.keys) + "{Enter}{Esc}");  // one more key ends the report
  }
  term.Type("S2\\ZZZ{Enter}");
  EXPECT_THROW(browse::BrowseCatalog(1), ScriptExhausted);
  // The first report goes on from the cursor, which the pattern editor left on its "]".
  EXPECT_TRUE(TextAt(48, 17, "Not Fou"));
  EXPECT_TRUE(TextAt(4, 18, "nd - press any key"));
}

TEST_F(PatternSearch, SortedCatalogueSkipsHiddenDirectoriesAndPlacesTheHit) {
  for (int v = 0; v < 3; ++v) ASSERT_TRUE(support::AddTestVolume(MakeVolume("LOTS" + std::to_string(v), 8, 3, 5)));
  browse::SortBy(catalog::SortOrder::kName);
  // Name order starts with the six volume entries and the ten directory entries (hidden):
  // "?" after the last volume entry finds the first file, not a directory.
  Browse(1, "{Down}{Down}{Down}{Down}{Down}S1?{Enter}{Esc}");
  EXPECT_TRUE(TextAt(71, 1, "  17/  92"));
  EXPECT_TRUE(PageShowsCurrentEntry(crt::Cells(), 1));
  EXPECT_EQ(HighlightedRows(crt::Cells()), std::vector<int>{7});  // the seventh visible entry
  // Far down the list the hit goes on row 11 with ten visible entries above it.
  Browse(1, "S1XAB{Enter}{Esc}");
  EXPECT_TRUE(PageShowsCurrentEntry(crt::Cells(), 1));
  EXPECT_EQ(HighlightedRows(crt::Cells()), std::vector<int>{11});
  EXPECT_TRUE(TextAt(2, 12, "XAB "));
}

}  // namespace
}  // namespace vexa::browsetest
