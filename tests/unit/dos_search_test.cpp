// Directory search: masks, order (label first, "." and ".." first), attributes, links and
// special files, nested searches, packed dates and clamped sizes, and the codes that end it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/local_time.h"
#include "support/temp_tree.h"

namespace vexa::dos {
namespace {

using support::TempTree;

std::string Hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// Every entry a search finds, as "NAME:attr" separated by blanks, or "<code>".
std::string List(std::string_view pattern, std::uint8_t mask) {
  SearchRec search;
  std::string found;
  int code = FindFirst(pattern, mask, search);
  for (; code == 0; code = FindNext(search)) found += (found.empty() ? "" : " ") + search.name + ":" + Hex(search.attr);
  if (code != kNoMoreFiles) found += "<" + std::to_string(code) + ">";
  return found;
}

std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

class DosSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.WriteFile("c/b.txt", "bb");
    tree.WriteFile("c/A.TXT", "a");
    tree.WriteFile("c/.hidden", "h");
    tree.WriteFile("c/readonly.dat", "r", 0444);
    tree.WriteFile("c/SUB/x.c", "xx");
    tree.WriteFile("c/SUB/y.h", "yyy");
    tree.MakeDir("c/.git");
    tree.WriteFile("c/.vexa-label", "WORK\n");
    tree.Symlink("b.txt", "c/link-to-file");
    tree.Symlink("SUB", "c/link-to-dir");
    tree.Symlink("nowhere", "c/broken");
    mkfifo(tree.Path("c/fifo").c_str(), 0644);
    host = std::make_unique<ScopedHost>(tree.Options("C={T}/c;E={T}/e", "{T}/c"));
  }

  TempTree tree;
  std::unique_ptr<ScopedHost> host;
};

TEST_F(DosSearch, MasksPatternsAndListingOrder) {
  struct Case {
    std::string pattern;
    std::uint8_t mask;
    std::string expected;
  };
  // link-to-dir is never found, yet it has its short name (LINK-T~1) like every host entry,
  // so names do not shift when such an entry changes: link-to-file is LINK-T~2.
  const std::vector<Case> cases = {
      {"*.*", kAnyFile,
       "WORK:08 GIT~1:12 HIDDEN~1:22 A.TXT:20 SUB:10 B.TXT:20 LINK-T~2:20 READONLY.DAT:21"},
      {"*.*", 0, "A.TXT:20 B.TXT:20 LINK-T~2:20 READONLY.DAT:21"},
      {"*.*", kVolumeLabel, "WORK:08"},
      {"*.*", kDirectory, "A.TXT:20 SUB:10 B.TXT:20 LINK-T~2:20 READONLY.DAT:21"},
      {"*.TXT", kAnyFile, "A.TXT:20 B.TXT:20"},
      {"*", kAnyFile, "WORK:08 GIT~1:12 HIDDEN~1:22 SUB:10 LINK-T~2:20"},
      {"?.TXT", 0, "A.TXT:20 B.TXT:20"},
      {"b.txt", kAnyFile, "B.TXT:20"},
      {"SUB\\*.*", kAnyFile, ".:10 ..:10 X.C:20 Y.H:20"},
      {"C:\\SUB\\*.H", kAnyFile, "Y.H:20"},
      {"C:\\SUB\\*.*", 0, "X.C:20 Y.H:20"},
      {"*.XYZ", kAnyFile, ""},
      {"NODIR\\*.*", kAnyFile, "<3>"},
      {"E:*.*", kAnyFile, "<152>"},
      {"Q:*.*", kAnyFile, "<15>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " mask " + Hex(c.mask));
    EXPECT_EQ(List(c.pattern, c.mask), c.expected);
  }
  EXPECT_EQ(TakeIoResult(), 0);  // a search leaves no pending code
}

TEST_F(DosSearch, NestedSearchesKeepTheirOwnPlace) {
  tree.WriteFile("c/SUB/z.c", "");
  tree.WriteFile("c/ZZZ/in.z", "");
  SearchRec outer;
  std::string seen;
  for (int code = FindFirst("*.*", kDirectory, outer); code == 0; code = FindNext(outer)) {
    seen += outer.name + "(";
    if (outer.attr & kDirectory) {
      SearchRec inner;
      for (int more = FindFirst(outer.name + "\\*.*", 0, inner); more == 0; more = FindNext(inner)) {
        seen += inner.name + " ";
      }
    }
    seen += ")";
  }
  EXPECT_EQ(seen, "A.TXT()SUB(X.C Y.H Z.C )ZZZ(IN.Z )B.TXT()LINK-T~2()READONLY.DAT()");
  SearchRec done;
  FindFirst("A.TXT", 0, done);
  EXPECT_EQ(FindNext(done), kNoMoreFiles);
  EXPECT_EQ(FindNext(done), kNoMoreFiles);
}

// A search below the subdirectory another search has just found lists it as a search by its
// path does; below anything else (a file, a dot, a search that ended, a directory gone since)
// there is nothing to search.
TEST_F(DosSearch, SearchesBelowTheDirectoryASearchFoundLast) {
  tree.MakeDir("c/GONE");
  auto below = [](const SearchRec& parent, DotEntries dots = DotEntries::kShown) {
    SearchRec inner;
    std::string found;
    int code = FindFirstBelow(parent, "*.*", kAnyFile, inner, dots);
    for (; code == 0; code = FindNext(inner)) found += (found.empty() ? "" : " ") + inner.name + ":" + Hex(inner.attr);
    if (code != kNoMoreFiles) found += "<" + std::to_string(code) + ">";
    return found;
  };
  std::string seen;
  SearchRec outer;
  for (int code = FindFirst("*.*", kAnyFile, outer); code == 0; code = FindNext(outer)) {
    if (outer.name == "GONE") std::filesystem::remove(tree.Path("c/GONE"));
    seen += outer.name + "(" + below(outer) + ") ";
  }
  EXPECT_EQ(seen,
            "WORK(<3>) GIT~1(.:10 ..:10) HIDDEN~1(<3>) A.TXT(<3>) GONE(<3>) SUB(.:10 ..:10 X.C:20 Y.H:20) "
            "B.TXT(<3>) LINK-T~2(<3>) READONLY.DAT(<3>) ");
  EXPECT_EQ(below(outer), "<3>") << "the search has ended";
  // Without the dots, the same entries in the same order; an empty directory gives none.
  std::string undotted;
  for (int code = FindFirst("*.*", kAnyFile, outer); code == 0; code = FindNext(outer)) {
    if (outer.name == "SUB" || outer.name == "GIT~1") undotted += outer.name + "(" + below(outer, DotEntries::kLeftOut) + ") ";
  }
  EXPECT_EQ(undotted, "GIT~1() SUB(X.C:20 Y.H:20) ");
  SearchRec sub;
  ASSERT_EQ(FindFirst("SUB\\*.*", kAnyFile, sub), 0);
  EXPECT_EQ(sub.name, ".");
  EXPECT_EQ(below(sub), "<3>") << "\".\" is not searched below";
  EXPECT_EQ(TakeIoResult(), 0);
}

// The names of a directory known from its listing, once the directory can no longer be
// searched (its x bit taken away, which leaves its mtime and so the cached names as they were):
// its entries cannot be looked at, are never handed out, and are named in the search record.
TEST_F(DosSearch, EntriesThatCannotBeLookedAtAreNamedNotHandedOut) {
  tree.WriteFile("c/SECRET/inside.txt", "");
  tree.WriteFile("c/SECRET/other.txt", "");
  ASSERT_EQ(List("SECRET\\*.*", kAnyFile), ".:10 ..:10 INSIDE.TXT:20 OTHER.TXT:20");
  chmod(tree.Path("c/SECRET").c_str(), 0644);
  const support::ChildReport report = support::RunInChild(support::BecomeNobody, [] {
    SearchRec search;
    std::vector<int> values{FindFirst("SECRET\\*.*", kAnyFile, search)};
    values.push_back(search.name == "." ? 1 : 0);
    values.push_back(FindNext(search));
    values.push_back(search.unreadable == std::vector<std::string>{"INSIDE.TXT", "OTHER.TXT"} ? 1 : 0);
    return values;
  });
  if (!report.skipped.empty()) GTEST_SKIP() << report.skipped;
  ASSERT_FALSE(report.failed);
  EXPECT_EQ(report.values, (std::vector<int>{0, 1, kNoMoreFiles, 1}));
}

TEST_F(DosSearch, DatesArePackedInLocalTimeAndClamped) {
  struct Case {
    std::time_t time;
    std::uint32_t packed;
  };
  const std::vector<Case> cases = {
      {LocalTime(1988, 7, 4, 12, 30, 10), 0x10E463C5u},
      {LocalTime(2000, 2, 29, 23, 59, 59), (20u << 25 | 2u << 21 | 29u << 16) | (23u << 11 | 59u << 5 | 29u)},
      {LocalTime(1980, 1, 1, 0, 0, 0), 0x00210000u},
      {LocalTime(1975, 6, 1, 8, 0, 0), 0x00210000u},
      {LocalTime(2107, 12, 31, 23, 59, 59), (127u << 25 | 12u << 21 | 31u << 16) | (23u << 11 | 59u << 5 | 29u)},
      {LocalTime(2150, 1, 1, 0, 0, 0), (127u << 25 | 12u << 21 | 31u << 16) | (23u << 11 | 59u << 5 | 29u)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.time));
    EXPECT_EQ(static_cast<std::uint32_t>(PackDosTime(c.time)), c.packed);
  }
  tree.SetModifiedTime("c/A.TXT", cases[0].time);
  SearchRec search;
  ASSERT_EQ(FindFirst("A.TXT", 0, search), 0);
  EXPECT_EQ(static_cast<std::uint32_t>(search.time), cases[0].packed);
  EXPECT_EQ(search.size, 1);
}

TEST_F(DosSearch, SizesAboveTwoGigabytesAreClamped) {
  const std::string path = tree.Path("c/huge.bin");
  tree.WriteFile("c/huge.bin", "");
  ASSERT_EQ(truncate(path.c_str(), 3LL * 1024 * 1024 * 1024), 0);  // sparse: no disk space used
  SearchRec search;
  ASSERT_EQ(FindFirst("HUGE.BIN", 0, search), 0);
  EXPECT_EQ(search.size, 2147483647);
}

TEST_F(DosSearch, ADirectoryThatCannotBeListedGivesACodeAndNoEntries) {
  tree.WriteFile("c/SECRET/inside.txt", "");
  chmod(tree.Path("c/SECRET").c_str(), 0);
  const support::ChildReport report = support::RunInChild(support::BecomeNobody, [&] {
    ScopedHost child(tree.Options("C={T}/c", "{T}/c"));
    SearchRec search;
    const int direct = FindFirst("SECRET\\*.*", kAnyFile, search);
    const bool entered = ChangeDirectory("SECRET");
    const int here = FindFirst("*.*", kAnyFile, search);
    return std::vector<int>{direct, entered ? 1 : 0, here, static_cast<int>(search.name.empty())};
  });
  if (!report.skipped.empty()) GTEST_SKIP() << report.skipped;
  ASSERT_FALSE(report.failed);
  ASSERT_EQ(report.values.size(), 4u);
  EXPECT_EQ(report.values[0], kAccessDenied);
  EXPECT_EQ(report.values[1], 1);  // entering needs no listing, as on DOS
  EXPECT_EQ(report.values[2], kAccessDenied);
  EXPECT_EQ(report.values[3], 1);  // nothing of another directory was handed out
}

// Entries come in host-name byte order however their names compare: sharing the first 8 or 16
// bytes or more, one the start of another at those lengths, bytes above 7Fh after ASCII ones,
// and a directory of many names (each read once and sorted by its first bytes, then the rest).
TEST(DosSearchOrder, EntriesComeInHostNameByteOrder) {
  TempTree tree;
  std::vector<std::string> names = {
      "aaaaaaaaaaaaaaaa",   "aaaaaaaaaaaaaaaab",  "aaaaaaaaaaaaaaaaa",  "aaaaaaaaaaaaaaab",   "aaaaaaaa",
      "aaaaaaaab",          "aaaaaaa",            "aaaaaaaaaaaaaaaaaz", "aaaaaaaaaaaaaaaaab", "caf\xC3\xA9.txt",
      "cafe.txt",           "caf\x7F",           "Z",                  "a",                  "holiday photo 011.jpeg",
      "holiday photo 003.jpeg", "holiday photo 0031.jpeg", "\xFF", "~tilde", " blank"};
  for (int i = 0; i < 300; ++i) names.push_back("many " + std::to_string(i * 7919 % 1000) + " x");
  for (const std::string& name : names) tree.WriteFile("c/" + name, "");
  ScopedHost host(tree.Options("C={T}/c", "{T}/c"));
  std::vector<std::string> found;
  SearchRec search;
  for (int code = FindFirst("C:\\*.*", kAnyFile, search); code == 0; code = FindNext(search)) {
    found.push_back(search.hostName);
  }
  std::vector<std::string> expected = names;
  std::sort(expected.begin(), expected.end());  // std::string orders by unsigned bytes
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i], expected[i]) << "position " << i;
}

// The DOS form of what localtime_r says, clamped as the search clamps it.
std::uint32_t PackedByLibrary(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  const int year = local.tm_year + 1900;
  if (year < 1980) return 0x00210000u;
  if (year > 2107) return (127u << 25 | 12u << 21 | 31u << 16) | (23u << 11 | 59u << 5 | 29u);
  const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  const auto clock = static_cast<std::uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return date << 16 | clock;
}

// Packed dates and times agree with localtime_r second for second, in zones with summer time
// either way and odd offsets: across each change of offset and each local midnight of a few
// days (times met in order, as a walk meets a directory's files, and then going back), at the
// clamps, and after the zone itself changes.
TEST(DosSearchDates, PackedTimesAgreeWithTheLibraryAcrossDaysAndOffsetChanges) {
  const char* const before = std::getenv("TZ");
  const std::string saved = before != nullptr ? before : "";
  const std::vector<std::string> zones = {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "NZST-12NZDT,M9.5.0,M4.1.0/3",
                                          "<+0545>-5:45", "<-0330>3:30<-0230>,M3.2.0,M11.1.0"};
  const std::vector<std::time_t> starts = {1'710'021'600 - 2 * 86'400, 1'730'584'800 - 2 * 86'400,
                                           1'711'803'600 - 2 * 86'400, 1'727'532'000 - 2 * 86'400,
                                           315'532'800 - 86'400,        4'354'819'200 - 86'400};
  for (const std::string& zone : zones) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone.c_str(), 1);
    platform::ForgetTimeZone();
    int mismatches = 0;
    auto check = [&](std::time_t t) {
      if (static_cast<std::uint32_t>(PackDosTime(t)) == PackedByLibrary(t) || ++mismatches > 5) return;
      ADD_FAILURE() << "time " << t << ": " << Hex(PackDosTime(t)) << ", localtime_r " << Hex(PackedByLibrary(t));
    };
    const std::time_t packedLast = 1'700'000'000;  // packed last in the zone before, first here
    check(packedLast);
    for (const std::time_t start : starts) {
      for (std::time_t t = start; t < start + 5 * 86'400; t += 37) check(t);   // forward, minute by minute
      for (std::time_t t = start + 5 * 86'400; t > start; t -= 4001) check(t);  // and back
    }
    check(packedLast);
  }
  if (before != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  platform::ForgetTimeZone();
}

}  // namespace
}  // namespace vexa::dos
