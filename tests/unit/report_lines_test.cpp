// Report layouts: the columns, cuts and lengths of volume, file and directory lines, the file
// line's six-digit date, the headings of each destination, and which entries each listing holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/sort.h"
#include "catalog/store.h"
#include "reports/report_lines.h"
#include "settings/settings.h"
#include "support/catalog_fixture.h"

namespace vexa {
namespace {

using catalog::SortOrder;
using reports::Destination;
using reports::ReportContext;
using support::PackDateTime;

// The text followed by blanks up to n characters (never cut: the expected texts fit).
std::string Padded(std::string text, std::size_t n) {
  text.resize(std::max(n, text.size()), ' ');
  return text;
}

const std::string kComment40 = "0123456789012345678901234567890123456789";

class ReportLines : public support::CatalogTest {
 protected:
  void SetUp() override {
    support::CatalogTest::SetUp();
    settings::ResetSettingsState();
  }
};

TEST_F(ReportLines, EachEntryKindHasItsColumnsCutAndLength) {
  ASSERT_TRUE(support::AddTestVolume({"WORK", 1234,
                                      {{"README.TXT", 1234, PackDateTime(1988, 7, 4)},
                                       {"BIG.DAT", 12345678, PackDateTime(2000, 1, 1)},
                                       {"LONG.TXT", 5, PackDateTime(1988, 7, 4)}},
                                      {{"SRC", {{"MAIN.C", 56789, PackDateTime(1999, 12, 31)}}}}}));
  ASSERT_TRUE(support::AddTestVolume({"GAMES", 99, {}, {}}));
  catalog::SlotTable[5].file->time = PackDateTime(1990, 5, 6);  // the directory's own date
  ASSERT_TRUE(support::AttachTestComment(2, "read me first"));
  ASSERT_TRUE(support::AttachTestComment(4, kComment40));
  ASSERT_TRUE(support::AttachTestComment(5, kComment40));
  ASSERT_TRUE(support::AttachTestComment(7, kComment40));

  struct Case {
    int slot;
    std::string line;
  };
  const Case cases[] = {
      {1, Padded("VOL-> WORK        FREE/Files  1234K/   5 ", 80)},
      {2, Padded("README.TXT      1234  070488 WORK         read me first", 80)},
      // A size wider than its field moves the rest of the line one column right.
      {3, Padded("BIG.DAT      12345678  010100 WORK       ", 80)},
      // Cut at 80: the comment loses its last two characters.
      {4, "LONG.TXT           5  070488 WORK         01234567890123456789012345678901234567"},
      // Cut at 80, then 78: 21 characters of the comment stay.
      {5, "<DIR> \\SRC                                     05/06/90  012345678901234567890"},
      {6, Padded("MAIN.C         56789  123199 WORK       ", 80)},
      {7, "VOL-> GAMES       FREE/Files    99K/   0 012345678901234567890123456789012345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    ReportContext context;
    context.kind = reports::kListCatalog;
    reports::ReportLine(context, c.slot);
    EXPECT_EQ(context.line, c.line) << support::DumpCatalog();
    EXPECT_FALSE(context.finished);
  }
}

// A file above 2,147,483,647 bytes shows its true size when the extra knows it, in the same
// columns, the line shifting as any wide size does; without the extra, or below the clamp, the
// line is the classic one.
TEST_F(ReportLines, TheFileLineShowsTheTrueSizeWhereTheRecordIsClamped) {
  const std::int32_t clamped = static_cast<std::int32_t>(catalog::kLargestRecordedSize);
  ASSERT_TRUE(support::AddTestVolume({"VIDEOS", 1,
                                      {{"MOVIE.MKV", clamped, PackDateTime(2024, 3, 9)},
                                       {"CLIP.MP4", 700, PackDateTime(2024, 3, 9)}},
                                      {}}));
  const auto line = [](int slot) {
    ReportContext context;
    context.kind = reports::kListCatalog;
    reports::ReportLine(context, slot);
    return context.line;
  };
  const std::string classicMovie = line(2);
  const std::string classicClip = line(3);
  EXPECT_EQ(classicMovie, Padded("MOVIE.MKV    2147483647  030924 VIDEOS     ", 80));
  catalog::EntryExtra movie;
  movie.hostName = "Movie.mkv";
  movie.size = 5LL << 30;
  catalog::SlotTable[2].extra = catalog::ExtraRef(movie);
  catalog::EntryExtra clip;
  clip.hostName = "clip.mp4";
  clip.size = 700;
  catalog::SlotTable[3].extra = catalog::ExtraRef(clip);
  EXPECT_EQ(line(2), Padded("MOVIE.MKV    5368709120  030924 VIDEOS     ", 80));
  EXPECT_EQ(line(3), classicClip) << "an extra changes nothing within the limits";
}

TEST_F(ReportLines, SixDigitDateShowsEveryYear) {
  struct Case {
    int year, month, day;
    const char* digits;
  };
  const Case cases[] = {
      {1980, 1, 1, "010180"}, {1988, 7, 4, "070488"}, {1999, 12, 31, "123199"},
      {2000, 1, 1, "010100"}, {2024, 2, 29, "022924"}, {2107, 12, 31, "123107"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reports::SixDigitDate(PackDateTime(c.year, c.month, c.day, 23, 59, 58)), c.digits)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST_F(ReportLines, HeadingsOfEachDestination) {
  const std::string title = "              *** Catalog  CAT  ***                    7/10/1988";
  const std::string files = "Filename      Bytes   Date   Volume        Comments";
  const std::string diskFiles = "Filename      Bytes   Date Volume          Comments";
  const std::string volumes = "Volume Names               FREE/# of Files   Comments";
  struct Case {
    Destination destination;
    char kind;
    int page;
    std::string title, columns;
    std::size_t rule;
  };
  const Case cases[] = {
      {Destination::kScreen, reports::kListSingleVolume, 1, title, files, 77},
      {Destination::kPrinter, reports::kListCatalog, 1, title + "       Page   1", files, 80},
      {Destination::kPrinter, reports::kListVolumeNames, 12, title + "       Page  12", volumes, 80},
      {Destination::kPrinter, reports::kListSingleVolume, 103, title + "       Page 103", files, 80},
      {Destination::kDisk, reports::kListCatalog, 1, title, diskFiles, 80},
      {Destination::kDisk, reports::kListVolumeNames, 1, title, volumes, 80},
      {Destination::kDisk, reports::kListSingleVolume, 1, title, diskFiles, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("kind ") + c.kind + ", page " + std::to_string(c.page));
    ReportContext context;
    context.kind = c.kind;
    context.today = {1988, 7, 10, 0};
    const auto heading = reports::ReportHeading(context, c.destination, c.page);
    EXPECT_EQ(heading[0], c.title);
    EXPECT_EQ(heading[1], "");
    EXPECT_EQ(heading[2], c.columns);
    EXPECT_EQ(heading[3], std::string(c.rule, '-'));
  }
  // On the printer the date stands in columns 56-64 and the page number ends in column 79.
  ReportContext context;
  context.today = {1988, 7, 10, 0};
  const std::string printed = reports::ReportHeading(context, Destination::kPrinter, 1)[0];
  EXPECT_EQ(printed.substr(55, 9), "7/10/1988");
  EXPECT_EQ(printed.size(), 79u);
  // Another name and date move the date; no leading zeros, four-digit year.
  settings::config.CatalogName = "MYDISKS";
  context.today = {2003, 1, 5, 0};
  EXPECT_EQ(reports::ReportHeading(context, Destination::kDisk)[0],
            "              *** Catalog  MYDISKS  ***                    1/5/2003");
}

// A short tag for a listing line: V:label, D:path or F:name.
std::string Tag(const std::string& line) {
  auto trimmed = [](std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  if (line.rfind("VOL-> ", 0) == 0) return "V:" + trimmed(line.substr(6, 11));
  if (line.rfind("<DIR> ", 0) == 0) return "D:" + trimmed(line.substr(6, 41));
  return "F:" + trimmed(line.substr(0, 13));
}

// The lines of a listing, walked as the output routes walk it.
std::vector<std::string> ListingTags(char kind, const std::string& label) {
  ReportContext context;
  context.kind = kind;
  context.volumeLabel = label;
  std::vector<std::string> tags;
  for (int position = 1; position <= catalog::SlotCount && !context.finished; ++position) {
    reports::ReportLine(context, position);
    if (!context.line.empty()) tags.push_back(Tag(context.line));
  }
  return tags;
}

TEST_F(ReportLines, EachListingHoldsItsEntriesInItsOrder) {
  ASSERT_TRUE(support::AddTestVolume(
      {"WORK", 10, {{"ZED.TXT", 1, 0}, {"ALPHA.TXT", 2, 0}}, {{"DOCS", {{"BETA.DOC", 3, 0}}}}}));
  ASSERT_TRUE(support::AddTestVolume({"GAMES", 20, {{"CHESS.EXE", 4, 0}}, {}}));
  ASSERT_TRUE(support::AddTestVolume({"Spare", 30, {}, {}}));  // a label as a file system may give it
  ASSERT_TRUE(support::AddTestVolume({"LAST", 40, {{"OMEGA.TXT", 5, 0}}, {}}));

  using Tags = std::vector<std::string>;
  struct Case {
    char kind;
    SortOrder order;
    std::string label;
    Tags tags;
  };
  const std::string work = "WORK       ";
  const Case cases[] = {
      {'1', SortOrder::kUnsorted, "",
       {"V:WORK", "F:ZED.TXT", "F:ALPHA.TXT", "D:\\DOCS", "F:BETA.DOC", "V:GAMES", "F:CHESS.EXE", "V:Spare",
        "V:LAST", "F:OMEGA.TXT"}},
      // Sorted: the lines follow SortIndex and directory entries give none.
      {'1', SortOrder::kName, "",
       {"V:GAMES", "V:LAST", "V:Spare", "V:WORK", "F:ALPHA.TXT", "F:BETA.DOC", "F:CHESS.EXE", "F:OMEGA.TXT",
        "F:ZED.TXT"}},
      {'2', SortOrder::kUnsorted, "", {"V:WORK", "V:GAMES", "V:Spare", "V:LAST"}},
      {'2', SortOrder::kName, "", {"V:GAMES", "V:LAST", "V:Spare", "V:WORK"}},
      {'3', SortOrder::kUnsorted, work, {"V:WORK", "F:ZED.TXT", "F:ALPHA.TXT", "D:\\DOCS", "F:BETA.DOC"}},
      // Any order but V: the volume's entries in slot order, without directory lines.
      {'3', SortOrder::kName, work, {"V:WORK", "F:ZED.TXT", "F:ALPHA.TXT", "F:BETA.DOC"}},
      {'3', SortOrder::kVolumeName, work, {"V:WORK", "F:ALPHA.TXT", "F:BETA.DOC", "F:ZED.TXT"}},
      {'3', SortOrder::kVolumeName, "GAMES      ", {"V:GAMES", "F:CHESS.EXE"}},
      // A volume without entries; its label matches in upper case.
      {'3', SortOrder::kUnsorted, "SPARE      ", {"V:Spare"}},
      // The last volume runs to the end of the catalogue.
      {'3', SortOrder::kUnsorted, "LAST       ", {"V:LAST", "F:OMEGA.TXT"}},
      {'3', SortOrder::kUnsorted, "NOSUCH     ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("kind ") + c.kind + ", sort " + static_cast<char>(c.order) + ", label '" + c.label + "'");
    browse::SortBy(c.order);
    EXPECT_EQ(ListingTags(c.kind, c.label), c.tags);
  }
}

TEST_F(ReportLines, ASingleVolumeEndsAtTheNextVolumeEntry) {
  ASSERT_TRUE(support::AddTestVolume({"ONE", 1, {{"A.TXT", 1, 0}}, {}}));
  ASSERT_TRUE(support::AddTestVolume({"TWO", 2, {{"B.TXT", 2, 0}}, {}}));
  ReportContext context;
  context.kind = reports::kListSingleVolume;
  context.volumeLabel = "ONE        ";
  const bool expectedInVolume[] = {true, true, false};
  for (int position = 1; position <= 3; ++position) {
    SCOPED_TRACE(position);
    reports::ReportLine(context, position);
    EXPECT_EQ(context.inVolume, expectedInVolume[position - 1]);
    EXPECT_EQ(context.finished, position == 3);
    EXPECT_EQ(context.line.empty(), position == 3);
  }
}

TEST_F(ReportLines, PositionsWithoutAnEntryGiveNoLine) {
  ASSERT_TRUE(support::AddTestVolume({"ONE", 1, {{"A.TXT", 1, 0}}, {}}));
  catalog::SortIndex[2] = 3000;  // a damaged index leads past the used slots
  for (int position : {0, 2, 3, -1}) {
    ReportContext context;
    reports::ReportLine(context, position);
    EXPECT_EQ(context.line, "") << position;
  }
}

}  // namespace
}  // namespace vexa
