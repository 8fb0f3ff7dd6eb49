// Short names for host names (basis names, numeric tails, collisions), the DOS cut of typed
// names, and wildcard matching of 8.3 names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos_names.h"

namespace vexa::dos {
namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " | ") + name;
  return text;
}

TEST(DosNames, ShortNamesOfADirectory) {
  struct Case {
    std::vector<std::string> hostNames;  // one directory, any order
    std::vector<std::string> expected;   // in host-name byte order
  };
  std::vector<std::string> tenLong;
  std::vector<std::string> tenShort;
  for (int i = 1; i <= 10; ++i) {
    tenLong.push_back("longname " + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt");
    tenShort.push_back(i < 10 ? "LONGNA~" + std::to_string(i) + ".TXT" : "LONGN~10.TXT");
  }
  const std::vector<Case> cases = {
      {{"Read Me.txt"}, {"README~1.TXT"}},
      {{"readme.TXT"}, {"README.TXT"}},
      {{"readme.TXT", "Read Me.txt"}, {"README~1.TXT", "README.TXT"}},
      {{"a.b.c"}, {"A~1.C"}},
      {{".hidden"}, {"HIDDEN~1"}},
      {{".profile"}, {"PROFIL~1"}},
      {{"Read Me First.txt"}, {"README~1.TXT"}},
      {{"notes.txt", "NOTES.TXT"}, {"NOTES.TXT", "NOTES~1.TXT"}},
      {{"caf\xC3\xA9.txt"}, {"CAF__~1.TXT"}},
      {{"a\x01" "b"}, {"A_B~1"}},
      {{"[list].txt"}, {"_LIST_~1.TXT"}},
      {{"verylongfilename.text"}, {"VERYLO~1.TEX"}},
      {{"x.html"}, {"X~1.HTM"}},
      {{"12345678.123"}, {"12345678.123"}},
      {{"foo."}, {"FOO~1"}},
      {{"..."}, {"~1"}},
      {{"Read Me First.txt", "Read Me Second.txt"}, {"README~1.TXT", "README~2.TXT"}},
      // A real name that looks like a tail keeps it; the made name takes the next tail.
      {{"Read Me.txt", "README~1.TXT"}, {"README~1.TXT", "README~2.TXT"}},
      {tenLong, tenShort},
      // Two bases cut to the same six characters share the tails: each takes the smallest free.
      {{"ABCDEF gh1.txt", "ABCDEF xy1.txt", "ABCDEFgh 2.txt"}, {"ABCDEF~1.TXT", "ABCDEF~2.TXT", "ABCDEF~3.TXT"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> sorted = c.hostNames;
    std::sort(sorted.begin(), sorted.end());
    SCOPED_TRACE(Joined(sorted));
    EXPECT_EQ(Joined(MakeShortNames(sorted)), Joined(c.expected));
  }
}

TEST(DosNames, TypedNamesAreCutAsDosCutsThem) {
  struct Case {
    std::string typed;
    std::string expected;  // empty: not a name DOS can hold
  };
  const std::vector<Case> cases = {
      {"cat.dat", "CAT.DAT"},          {"mylongreport.txt", "MYLONGRE.TXT"},
      {"report.text", "REPORT.TEX"},   {"FOO.", "FOO"},
      {"README~1.TXT", "README~1.TXT"}, {"a.b.c", ""},
      {"*.txt", ""},                   {"my file.txt", ""},
      {".profile", ""},                {"caf\x82", ""},
      {"", ""},                        {"x.y\\z", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(NormalizeDosName(c.typed), c.expected);
  }
}

TEST(DosNames, WildcardsMatchEightThreeNames) {
  struct Case {
    std::string name;
    std::string pattern;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"README.TXT", "*.*", true},      {"README", "*.*", true},
      {"README.TXT", "*", false},       {"README", "*", true},
      {"README.TXT", "*.TXT", true},    {"README.DOC", "*.TXT", false},
      {"README.TXT", "R?ADME.*", true}, {"A.C", "?.C", true},
      {"AB.C", "?.C", false},           {"A.C", "??.C", true},
      {".", "*.*", true},               {"..", "*.*", true},
      {"README.TXT", "readme.txt", true}, {"README.TXT", "READ*X.TXT", true},
      {"README.TXT", "README", false},  {"CAT.DAT", "CAT.DA?", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " ~ " + c.pattern);
    EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches);
  }
}

}  // namespace
}  // namespace vexa::dos
