// The pattern language: preparation of a typed pattern (codes, stars, "?" after a star), the
// matcher on names and comments, and the words of a text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/patterns.h"
#include "console/text.h"

namespace vexa::browse {
namespace {

// A volume entry's name: the marker (code 0) and the label padded to 11.
std::string VolumeName(const std::string& label) {
  std::string name(1, '\0');
  name += label;
  name.resize(12, ' ');
  return name;
}

// Matches as the search does: a "\" pattern word by word, any other on the whole text.
bool Finds(const std::string& typed, const std::string& text) {
  const PreparedPattern pattern = PreparePattern(console::UpperCase(typed));
  if (!pattern.wordWise) return MatchPattern(pattern, text);
  std::size_t at = 0;
  for (std::string_view word = NextWord(text, at); !word.empty(); word = NextWord(text, at)) {
    if (MatchPattern(pattern, word)) return true;
  }
  return false;
}

TEST(PatternMatch, FindsWhatThePatternMatches) {
  struct Case {
    const char* pattern;
    std::string text;
    bool found;
  };
  const Case cases[] = {
      // Anchored at the first character, open at the end.
      {"READ", "READ.ME", true},
      {"READ", "README.TXT", true},
      {"READ", "MYREAD.ME", false},
      {"READ", "REA", false},
      {"*READ", "READ.ME", true},
      {"*READ", "README.TXT", true},
      {"*READ", "MYREAD.ME", true},
      // "?" is one character, whatever it is.
      {"R?AD", "ROAD.TXT", true},
      {"?.TXT", "A.TXT", true},
      {"?.TXT", "AB.TXT", false},
      {"?", "\x01", true},
      // "*" is any run, none included.
      {"A*B", "AXYB.DOC", true},
      {"A*B", "ABC.DOC", true},
      {"A*B", "XAB.DOC", false},
      {"*AB", "XAB", true},
      {"*AAB", "AAAB", true},
      {"*ABAC", "ABABAC", true},
      {"*A*B*C", "XAYBZC", true},
      {"*A*B*C", "XAYBZ", false},
      {"A*A", "A", false},
      {"A*A", "ABA", true},
      {"**A", "XXA", true},
      {"A*", "ABC", true},
      {"*", "ANYTHING", true},
      // A "?" right after a star is dropped: A*?B acts as A*B.
      {"A*?B", "AB", true},
      {"A*?B", "AXB", true},
      {"A*?B", "XB", false},
      // The codes.
      {"|READ", "READ.ME", true},
      {"|READ", "MYREAD.ME", false},
      {"+DISK", VolumeName("DISK1"), true},
      {"+DISK", VolumeName("WORK"), false},
      {"+DISK", "DISK.TXT", false},
      {"+*ORK", VolumeName("WORK"), true},
      {"\\REP", "MONTHLY REPORT", true},
      {"\\X", "FIX X", true},
      {"\\X", "FIX", false},
      {"\\*IX", "A FIX", true},
      {"\\", "ANY WORDS", true},
      // Typed in lower case, compared in upper case.
      {"readme", "ReadMe", true},
      {"r?ad*t", "road.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on \"" + c.text + "\"");
    EXPECT_EQ(Finds(c.pattern, c.text), c.found);
  }
}

TEST(PatternMatch, PreparationTakesOutCodesAndStars) {
  struct Case {
    const char* typed;
    std::string text;
    std::vector<int> starred;  // indexes (0-based) of the marked characters
    bool wordWise;
  };
  const Case cases[] = {
      {"READ", "READ", {}, false},
      {"*READ", "READ", {0}, false},
      {"A*B*C", "ABC", {1, 2}, false},
      {"A**B", "AB", {1}, false},
      {"A*?B", "AB", {1}, false},
      {"*?", "?", {0}, false},  // the "?" is all that is left: it stays
      {"A*", "A", {}, false},   // a star at the end is lost
      {"+DISK", std::string("\0DISK", 5), {}, false},
      {"\\REP", "REP", {}, true},
      {"|*X", "X", {0}, false},
      {"", "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const PreparedPattern prepared = PreparePattern(c.typed);
    EXPECT_EQ(prepared.text, c.text);
    EXPECT_EQ(prepared.wordWise, c.wordWise);
    std::vector<int> starred;
    for (std::size_t i = 0; i < prepared.starred.size(); ++i) {
      if (prepared.starred[i]) starred.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(starred, c.starred);
  }
}

TEST(PatternMatch, NextWordGivesTheRunsOfNonBlanks) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"MONTHLY REPORT", {"MONTHLY", "REPORT"}},
      {"FIX X", {"FIX", "X"}},
      {"  A   BB  ", {"A", "BB"}},
      {"", {}},
      {"    ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> words;
    std::size_t at = 0;
    for (std::string_view w = NextWord(c.text, at); !w.empty(); w = NextWord(c.text, at)) words.emplace_back(w);
    EXPECT_EQ(words, c.words);
  }
}

}  // namespace
}  // namespace vexa::browse
