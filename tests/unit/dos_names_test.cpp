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

// Tails as a directory's names use them up: the base cut to 6, 5 and 4 characters as the tail
// grows to 2, 3 and 4 digits, with and without an extension; bases shorter than the cut, bases
// and extensions with blanks, lossy bytes and many dots; a name that takes a tail's place early.
TEST(DosNames, TailsAsADirectoryUsesThemUp) {
  struct Case {
    std::string what;
    std::vector<std::string> hostNames;  // any order
    std::vector<std::pair<std::string, std::string>> expected;  // host name -> short name, some of them
  };
  std::vector<std::string> hundred;  // "report 1.txt" .. "report 120.txt"
  std::vector<std::string> bare;     // "my file 1" .. "my file 12": no extension
  for (int i = 1; i <= 120; ++i) hundred.push_back("report " + std::to_string(i) + ".txt");
  for (int i = 1; i <= 12; ++i) bare.push_back("my file " + std::to_string(i));
  std::vector<std::string> hundredAndReal = hundred;
  hundredAndReal.push_back("REPOR~10.TXT");  // a real name sorting before the lower-case ones
  const std::vector<Case> cases = {
      {"tails to three digits, the base cut to fit",
       hundred,
       {{"report 1.txt", "REPORT~1.TXT"},
        {"report 106.txt", "REPORT~9.TXT"},
        {"report 107.txt", "REPOR~10.TXT"},
        {"report 8.txt", "REPOR~99.TXT"},
        {"report 80.txt", "REPO~100.TXT"},
        {"report 99.txt", "REPO~120.TXT"}}},
      {"a real name holds its tail; the made names go round it",
       hundredAndReal,
       {{"REPOR~10.TXT", "REPOR~10.TXT"},
        {"report 106.txt", "REPORT~9.TXT"},
        {"report 107.txt", "REPOR~11.TXT"},
        {"report 99.txt", "REPO~121.TXT"}}},
      {"no extension",
       bare,
       {{"my file 1", "MYFILE~1"}, {"my file 6", "MYFILE~9"}, {"my file 7", "MYFIL~10"}, {"my file 9", "MYFIL~12"}}},
      {"short bases keep all of themselves",
       {"a b.txt", "a  b.txt", "ab .txt", "x", "x y"},
       {{"a  b.txt", "AB~1.TXT"}, {"a b.txt", "AB~2.TXT"}, {"ab .txt", "AB~3.TXT"}, {"x", "X"}, {"x y", "XY~1"}}},
      {"blanks, dots and lossy bytes in either part",
       {"my.report v2.final.doc", " . .x", "a.b c", "a.t+t", ". .", "[1]+[2].c++", "e\xC3\xA9.d\x01" "c"},
       {{"my.report v2.final.doc", "MY~1.DOC"},
        {" . .x", "X~1"},
        {"a.b c", "A~1.BC"},
        {"a.t+t", "A~1.T_T"},
        {". .", "~1"},
        {"[1]+[2].c++", "_1___2~1.C__"},
        {"e\xC3\xA9.d\x01" "c", "E__~1.D_C"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> sorted = c.hostNames;
    std::sort(sorted.begin(), sorted.end());
    const std::vector<std::string> made = MakeShortNames(sorted);
    for (const auto& [host, expected] : c.expected) {
      const auto at = std::find(sorted.begin(), sorted.end(), host);
      ASSERT_NE(at, sorted.end()) << host;
      EXPECT_EQ(made[static_cast<std::size_t>(at - sorted.begin())], expected) << host;
    }
  }
}

// Names kept from an earlier reading stay with their host names; every other name is made
// around them, taking the lowest tail no kept name holds.
TEST(DosNames, KeptNamesStayAndNewNamesTakeTheLowestFreeTail) {
  struct Case {
    const char* what;
    std::vector<std::string> hostNames;  // in byte order
    KeptNames kept;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a letter added before the kept one",
       {"Letter to Aunt.docx", "Letter to Grandma.docx"},
       {{"Letter to Grandma.docx", "LETTER~1.DOC"}},
       {"LETTER~2.DOC", "LETTER~1.DOC"}},
      {"a freed tail is taken again",
       {"Letter A.doc", "Letter C.doc", "Letter D.doc"},
       {{"Letter A.doc", "LETTER~1.DOC"}, {"Letter C.doc", "LETTER~3.DOC"}},
       {"LETTER~1.DOC", "LETTER~3.DOC", "LETTER~2.DOC"}},
      {"an exact name kept by the later of two spellings",
       {"NOTES.TXT", "notes.txt"},
       {{"notes.txt", "NOTES.TXT"}},
       {"NOTES~1.TXT", "NOTES.TXT"}},
      {"a real name that is someone's kept name gets a tail",
       {"README~1.TXT", "Read Me.txt"},
       {{"Read Me.txt", "README~1.TXT"}},
       {"README~2.TXT", "README~1.TXT"}},
      {"a kept name that is no short name of its host name is not kept",
       {"Letter to Grandma.docx", "other.txt"},
       {{"Letter to Grandma.docx", "OTHER.TXT"}},
       {"LETTER~1.DOC", "OTHER.TXT"}},
      {"two entries keeping one name: the first in byte order keeps it",
       {"Letter A.doc", "Letter B.doc"},
       {{"Letter A.doc", "LETTER~1.DOC"}, {"Letter B.doc", "LETTER~1.DOC"}},
       {"LETTER~1.DOC", "LETTER~2.DOC"}},
      {"a kept name for a host name that is gone changes nothing",
       {"Read Me.txt"},
       {{"Gone.txt", "README~1.TXT"}},
       {"README~1.TXT"}},
      {"a kept ten-digit tail",
       {"longname x.txt", "longname y.txt"},
       {{"longname y.txt", "LONGN~10.TXT"}},
       {"LONGNA~1.TXT", "LONGN~10.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(std::is_sorted(c.hostNames.begin(), c.hostNames.end()));
    EXPECT_EQ(Joined(MakeShortNames(c.hostNames, &c.kept)), Joined(c.expected));
  }
  const std::vector<std::string> plain{"Letter to Aunt.docx", "Letter to Grandma.docx"};
  const KeptNames none;
  EXPECT_EQ(MakeShortNames(plain, &none), MakeShortNames(plain)) << "no kept names: the names as ever";
}

TEST(DosNames, AShortNameFitsItsHostNameOnlyAsMade) {
  struct Case {
    std::string hostName;
    std::string shortName;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"Letter to Grandma.docx", "LETTER~1.DOC", true},
      {"Letter to Grandma.docx", "LETTER~9.DOC", true},
      {"Letter to Grandma.docx", "LETTE~12.DOC", true},
      {"Letter to Grandma.docx", "LETTE~1.DOC", false},   // cut too short for its tail
      {"Letter to Grandma.docx", "LETTER~0.DOC", false},  // tails start at 1
      {"Letter to Grandma.docx", "LETTE~01.DOC", false},
      {"Letter to Grandma.docx", "LETTER~1.TXT", false},
      {"Letter to Grandma.docx", "LETTER~1", false},
      {"Letter to Grandma.docx", "LETTERTO.DOC", false},
      {"notes.txt", "NOTES.TXT", true},
      {"notes.txt", "NOTES~1.TXT", true},
      {"notes.txt", "notes.txt", false},  // not upper case: no short name
      {".profile", "PROFIL~1", true},
      {"a.b.c", "A~1.C", true},
      {"", "X", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostName + " as " + c.shortName);
    EXPECT_EQ(ShortNameFits(c.hostName, c.shortName), c.fits);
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
