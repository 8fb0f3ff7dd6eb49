// The lines kept for comments an update dropped: the old path of each kind of entry, and a
// layout of four tab-separated fields that no byte of a comment or label can break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/dropped_comments.h"

namespace vexa {
namespace {

TEST(DroppedComments, EachEntryKindHasItsOldPath) {
  struct Case {
    std::string directory;
    std::string name;
    std::string path;
  };
  const std::vector<Case> cases{
      {"", "OLD.TXT", "\\OLD.TXT"},
      {"SRC\\LIB", "X.C", "\\SRC\\LIB\\X.C"},
      {"SRC", "\x01", "\\SRC\\"},
      {"SRC\\LIB", "\x01", "\\SRC\\LIB\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan::OldEntryPath(c.directory, c.name), c.path) << c.directory << " / " << c.name;
  }
}

TEST(DroppedComments, ALineIsFourFieldsWhateverTheCommentHolds) {
  struct Case {
    const char* what;
    dos::DosDate date;
    scan::DroppedComment comment;
    std::string line;
  };
  const std::vector<Case> cases{
      {"plain", {2007, 3, 4, 0}, {"WORK       ", "\\SRC\\X.C", "the first draft"},
       "2007-03-04\tWORK       \t\\SRC\\X.C\tthe first draft"},
      {"tabs and line ends inside fields become blanks", {1988, 12, 31, 0}, {"A\tB        ", "\\X", "one\ttwo\r\nthree"},
       "1988-12-31\tA B        \t\\X\tone two  three"},
      {"other control bytes and DEL become blanks too", {2107, 1, 1, 0},
       {"\x1b[2J\x07       ", "\\\x01\x7f", "\x1b]2;T\x07 \x1f"},
       "2107-01-01\t [2J" + std::string(8, ' ') + "\t\\  \t ]2;T   "},
      {"code page 437's letters stay", {2107, 1, 1, 0}, {"CAF\x82       ", "\\\x80\x9b", "\x82t\xE9 \xff"},
       "2107-01-01\tCAF\x82       \t\\\x80\x9b\t\x82t\xE9 \xff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan::DroppedCommentLine(c.date, c.comment), c.line) << c.what;
  }
}

}  // namespace
}  // namespace vexa
