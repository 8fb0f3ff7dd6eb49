// The browser's movement keys on catalogues of more than two pages, in slot order and in every
// sorted order (directory entries hidden): after every key the list shows the visible entries
// in order and the highlight is on the entry the position text names.
#include <string>
#include <vector>

#include "browse/sort.h"
#include "platform/console.h"
#include "screen/browser_fixture.h"

namespace vexa::browsetest {
namespace {

using catalog::SortOrder;

// A scripted terminal that checks the screen each time the browser waits for a key.
class CheckingTerminal : public platform::ScriptedTerminal {
 public:
  explicit CheckingTerminal(int mode) : mode_(mode) {}
  keys::KeyPress ReadKey() override {
    ++reads_;
    const ::testing::AssertionResult shown = PageShowsCurrentEntry(crt::Cells(), mode_);
    if (!shown && failures_.empty()) failures_ = "before key " + std::to_string(reads_) + ": " + shown.message();
    return ScriptedTerminal::ReadKey();
  }
  const std::string& Failures() const { return failures_; }
  int Reads() const { return reads_; }

 private:
  int mode_;
  int reads_ = 0;
  std::string failures_;
};

// Three volumes of 1 + 8 + 2 * (1 + 6) = 23 entries: 69 positions, 63 of them visible when sorted.
void MakeThreePages() {
  for (const char* label : {"DISK1", "DISK2", "DISK3"}) ASSERT_TRUE(support::AddTestVolume(MakeVolume(label, 8, 2, 6)));
}

// Every movement key in turn: down past the bottom row, up past the top row, pages both ways,
// both ends, and moves after each of them.
std::string MovementScript() {
  std::string keys;
  for (int i = 0; i < 25; ++i) keys += "{Down}";
  for (int i = 0; i < 25; ++i) keys += "{Up}";
  keys += "{PgUp}{PgDn}{PgDn}{Down}{PgDn}{PgDn}{PgDn}{Up}{PgUp}{Down}{Down}{PgUp}{PgUp}{PgUp}";
  keys += "{End}{Down}{Up}{Up}{End}{PgUp}{Home}{Up}{End}{PgDn}{Home}{PgDn}{Down}{Down}{End}{PgUp}{PgUp}{Up}";
  return keys + "{Esc}";
}

TEST_F(BrowserTest, MovementKeysKeepTheHighlightOnTheCurrentEntryInEveryOrder) {
  MakeThreePages();
  for (SortOrder order : {SortOrder::kUnsorted, SortOrder::kName, SortOrder::kSize, SortOrder::kDate,
                          SortOrder::kVolumeName}) {
    SCOPED_TRACE(std::string("sort ") + static_cast<char>(order));
    browse::SortBy(order);
    CheckingTerminal checking(1);
    checking.Type(MovementScript());
    crt::AttachTerminal(&checking);
    browse::BrowseCatalog(1);
    EXPECT_TRUE(checking.ScriptDone());
    EXPECT_GT(checking.Reads(), 60);
    EXPECT_EQ(checking.Failures(), "");
  }
  crt::AttachTerminal(&term);
}

TEST_F(BrowserTest, MovementInTheVolumeList) {
  for (int v = 0; v < 30; ++v) ASSERT_TRUE(support::AddTestVolume(MakeVolume("V" + std::to_string(v), 1, 0, 0)));
  for (int mode : {3, 4}) {
    SCOPED_TRACE(mode);
    CheckingTerminal checking(mode);
    checking.Type(MovementScript());
    crt::AttachTerminal(&checking);
    browse::BrowseCatalog(mode);
    EXPECT_TRUE(checking.ScriptDone());
    EXPECT_EQ(checking.Failures(), "");
  }
  crt::AttachTerminal(&term);
}

TEST_F(BrowserTest, DownOnTheBottomRowScrollsAndUpOnTheTopRowInserts) {
  MakeThreePages();
  browse::SortBy(SortOrder::kName);
  const std::vector<int> listed = ListedSlots(1);
  std::string down;
  for (int i = 0; i < 22; ++i) down += "{Down}";
  // 21 Downs reach row 22; the 22nd scrolls: entry 23 on row 22, entry 2 on row 1.
  Browse(1, down + "{Esc}");
  EXPECT_EQ(HighlightedRows(crt::Cells()), std::vector<int>{22});
  EXPECT_TRUE(TextAt(2, 23, EntryPrefix(listed[22])));
  EXPECT_TRUE(TextAt(2, 22, EntryPrefix(listed[21])));
  EXPECT_TRUE(TextAt(2, 2, EntryPrefix(listed[1])));
  // Back up 21 rows to row 1, then once more: the list moves down and entry 1 is on row 1.
  std::string up;
  for (int i = 0; i < 22; ++i) up += "{Up}";
  Browse(1, down + up + "{Esc}");
  EXPECT_EQ(HighlightedRows(crt::Cells()), std::vector<int>{1});
  EXPECT_TRUE(TextAt(2, 2, EntryPrefix(listed[0])));
  EXPECT_TRUE(TextAt(2, 3, EntryPrefix(listed[1])));
  EXPECT_TRUE(TextAt(71, 1, "   1/  69"));
}

TEST_F(BrowserTest, SmallListsAndTheEdgesOfTheList) {
  struct Case {
    const char* name;
    int rootFiles;  // one volume: its entry and this many files
    const char* keys;
    const char* position;  // the position text at the end
    int row;               // the highlighted list row at the end
  };
  const Case cases[] = {
      {"End with fewer than 22 positions", 9, "{End}", "  10/  10", 10},
      {"PgDn with the last entry on the page", 9, "{Down}{PgDn}", "   2/  10", 2},
      {"22 positions fill the page; Down at the end", 21, "{End}{Down}", "  22/  22", 22},
      {"23 positions: Down on row 22 scrolls", 22, "{End}{Home}{End}{Up}{Down}", "  23/  23", 22},
      {"PgUp at the top", 9, "{PgUp}{Home}{Up}", "   1/  10", 1},
      {"PgDn onto a last page of one", 22, "{PgDn}", "  23/  23", 1},
      {"keys that are no movement", 9, "{Down}{Left}{Right}{F1}{Ins}xz", "   2/  10", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::ResetCatalogForTest();
    ASSERT_TRUE(support::AddTestVolume(MakeVolume("SMALL", c.rootFiles, 0, 0)));
    Browse(1, std::string(c.keys) + "{Esc}");
    EXPECT_TRUE(TextAt(71, 1, c.position));
    EXPECT_EQ(HighlightedRows(crt::Cells()), std::vector<int>{c.row}) << Dump();
    EXPECT_TRUE(PageShowsCurrentEntry(crt::Cells(), 1));
  }
}

TEST_F(BrowserTest, KeysTypedAheadAreDropped) {
  ASSERT_TRUE(support::AddTestVolume(MakeVolume("DISK1", 20, 0, 0)));
  // One pass of the loop reads the waiting keys and keeps the last; keys typed one at a time
  // each get their pass.
  term.Type("{Down}");
  term.TypeAhead("{Down}{Down}{Down}");
  term.Type("{Down}{Down}");
  term.TypeAhead("{Up}");
  Browse(1, "{Esc}");
  // Down (with three more waiting: one step), Down, Down replaced by the Up typed ahead of it.
  EXPECT_TRUE(TextAt(71, 1, "   2/  21"));
}

TEST_F(BrowserTest, HiddenDirectoriesBeforeTheFirstEntryAndPageUp) {
  // Under the size order the directory entries (size 0) come first and are hidden: the list
  // starts at the first file, and PgUp there keeps the highlight on it at row 1.
  ASSERT_TRUE(support::AddTestVolume(MakeVolume("DISK1", 3, 3, 2)));
  browse::SortBy(SortOrder::kSize);
  Browse(1, "{PgUp}{Down}{Up}{Home}{Up}{Esc}");
  EXPECT_TRUE(PageShowsCurrentEntry(crt::Cells(), 1));
  EXPECT_EQ(HighlightedRows(crt::Cells()), std::vector<int>{1});
  EXPECT_TRUE(TextAt(71, 1, "   4/  13"));
}

}  // namespace
}  // namespace vexa::browsetest
