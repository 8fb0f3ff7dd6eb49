// What the browser shows of the host: the true size where the record's is clamped, the key "I"
// on row 25 until the next key, the long-name search "3"; and that without extras every one of
// these screens is the classic one, cell for cell.
#include <string>
#include <vector>

#include "catalog/entry_extra.h"
#include "console/colours.h"
#include "console/direct.h"
#include "console/text.h"
#include "platform/console.h"
#include "screen/browser_fixture.h"

namespace vexa::browsetest {
namespace {

using namespace vexa::catalog;
using platform::ScriptExhausted;

constexpr std::int64_t kFiveGiB = 5LL << 30;
constexpr std::int32_t kClamped = static_cast<std::int32_t>(kLargestRecordedSize);

EntryExtra HostEntry(std::string hostName, std::int64_t size = 0, std::string hostPath = "") {
  EntryExtra extra;
  extra.hostName = std::move(hostName);
  extra.size = size;
  extra.hostPath = std::move(hostPath);
  return extra;
}

class HostNamesScreen : public BrowserTest {
 protected:
  // Slots: 1 LETTERS, 2 LETTER~1.DOC, 3 LETTER~2.DOC, 4 VIDEO.MKV (5 GiB), 5 the directory
  // DOCUME~1\OLDLET~1, 6 CAFEME~1.TXT in it.
  static void BuildLetters() {
    ASSERT_TRUE(support::AddTestVolume({"LETTERS", 12,
                                        {{"LETTER~1.DOC", 3, kJuly4th1988}, {"LETTER~2.DOC", 5, kJuly4th1988},
                                         {"VIDEO.MKV", kClamped, kJuly4th1988}},
                                        {{"DOCUME~1\\OLDLET~1", {{"CAFEME~1.TXT", 7, kJuly4th1988}}}}}));
  }
  // What the walk would have kept of each entry.
  static void GiveExtras() {
    EntryExtra volume;
    volume.fsUuid = "1234-ABCD";
    volume.mountPath = "/media/user/LETTERS";
    volume.fsLabel = "Letters";
    Slot(1).extra = ExtraRef(volume);
    Slot(2).extra = ExtraRef(HostEntry("Letter to Aunt.docx", 3));
    Slot(3).extra = ExtraRef(HostEntry("Letter to Grandma.docx", 5));
    Slot(4).extra = ExtraRef(HostEntry("video.mkv", kFiveGiB));
    Slot(5).extra = ExtraRef(HostEntry("Old Letters", 0, "Documents/Old Letters"));
    Slot(6).extra = ExtraRef(HostEntry("Caf\xC3\xA9 Men\xC3\xBC.txt", 7));
  }
  static CatalogSlot& Slot(int s) { return SlotTable[static_cast<std::size_t>(s)]; }

  // The screen once the keys are used and the browser waits for the next.
  platform::ScreenImage ScreenAfter(int mode, std::string_view keys) {
    term.Type(keys);
    EXPECT_THROW(browse::BrowseCatalog(mode), ScriptExhausted);
    return crt::Cells();
  }

  // Row 25 is the text padded to 80, all in the help line's colours.
  static ::testing::AssertionResult HostRowIs(std::string_view text) {
    const ::testing::AssertionResult row = RowIs(25, text);
    if (!row) return row;
    const console::RoleColours help = console::RoleColour(console::kBrowserHelpRole);
    for (int c = 1; c <= 80; ++c) {
      if (Attr(c, 25) != console::CellAttribute(help.foreground, help.background)) {
        return ::testing::AssertionFailure() << "column " << c << " of row 25 is not in the help colours\n" << Dump();
      }
    }
    return ::testing::AssertionSuccess();
  }
};

TEST_F(HostNamesScreen, TheSizeColumnShowsTheTrueSizeWhereTheRecordIsClamped) {
  BuildLetters();
  GiveExtras();
  Browse(2, "{Esc}");
  const std::string date = FormatFileDate(4);
  EXPECT_TRUE(TextAt(2, 5, console::PadRight("VIDEO.MKV      5368709120  " + date, 78, ' ')))
      << "ten digits push the date two columns right";
  EXPECT_TRUE(TextAt(2, 3, console::PadRight("LETTER~1.DOC          3  " + date, 78, ' ')));

  Slot(4).extra = nullptr;
  Browse(2, "{Esc}");
  EXPECT_TRUE(TextAt(2, 5, console::PadRight("VIDEO.MKV      2147483647  " + date, 78, ' '))) << "unknown: as recorded";
}

TEST_F(HostNamesScreen, KeyIShowsTheHostNameOnRow25UntilTheNextKey) {
  BuildLetters();
  GiveExtras();
  struct Case {
    const char* what;
    int mode;
    const char* keys;  // placing the highlight, then I
    std::string row25;
  };
  const Case cases[] = {
      {"a file", 1, "{Down}{Down}I", "Letter to Grandma.docx"},
      {"a directory: its name and whole path", 1, "{Down}{Down}{Down}{Down}I", "Old Letters  (Documents/Old Letters)"},
      {"a name in code page 437", 2, "{End}I", "Caf\x82 Men\x81.txt"},
      {"a volume: label, UUID, mount path", 1, "I", "Letters  UUID 1234-ABCD  /media/user/LETTERS"},
      {"the volume list", 3, "I", "Letters  UUID 1234-ABCD  /media/user/LETTERS"},
      {"pressed twice", 1, "{Down}II", "Letter to Aunt.docx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string keys = c.keys;
    ScreenAfter(c.mode, keys);
    EXPECT_TRUE(HostRowIs(c.row25));
    // The next key puts the help line back, then acts as ever.
    const platform::ScreenImage back = ScreenAfter(c.mode, keys + "{Home}");
    const platform::ScreenImage home = ScreenAfter(c.mode, keys.substr(0, keys.find('I')) + "{Home}");
    EXPECT_EQ(back, home) << "after the next key, the screen is as without I\n" << platform::DumpScreen(back);
  }
}

TEST_F(HostNamesScreen, KeyIShowsAHostileNamesControlsAsTextNeverAsGlyphs) {
  BuildLetters();
  GiveExtras();
  struct Case {
    const char* what;
    std::string hostName;
    std::string row25;
  };
  const Case cases[] = {
      {"ESC and a CSI", "\x1b[31mred\x1b[0m.doc", "\\033[31mred\\033[0m.doc"},
      {"CR, LF, TAB, BEL", "a\rb\nc\td\a", "a\\rb\\nc\\td\\a"},
      {"C1 in UTF-8 and as raw bytes, DEL", "\xc2\x9b" "2J\x9b\x7f", "\\302\\2332J\\233\\177"},
      {"a bidi override and invalid UTF-8", "x\xe2\x80\xae\xff", "x\\342\\200\\256\\377"},
      {"a long name keeps its end", std::string(100, 'n') + "\x1b", "..." + std::string(73, 'n') + "\\033"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Slot(3).extra = ExtraRef(HostEntry(c.hostName, 5));
    ScreenAfter(1, "{Down}{Down}I");
    EXPECT_TRUE(HostRowIs(c.row25));
  }
}

TEST_F(HostNamesScreen, KeyIKeepsEveryOtherRowAndEndsWithTheBrowser) {
  BuildLetters();
  GiveExtras();
  const platform::ScreenImage before = ScreenAfter(1, "{Down}{Down}");
  const platform::ScreenImage shown = ScreenAfter(1, "{Down}{Down}I");
  for (std::size_t i = 0; i < platform::CellOffset(1, 25); ++i) {
    ASSERT_EQ(before[i], shown[i]) << "cell byte " << i << " of rows 1-24 changed\n" << platform::DumpScreen(shown);
  }
  Browse(1, "{Down}{Down}I{Esc}");  // ESC ends the browser whatever row 25 shows
}

TEST_F(HostNamesScreen, WithoutExtrasKeyIDoesNothing) {
  BuildLetters();
  const struct {
    int mode;
    const char* keys;
  } cases[] = {{1, "{Down}{Down}"}, {1, "{Down}{Down}{Down}{Down}"}, {1, ""}, {3, ""}, {4, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " in mode " + std::to_string(c.mode));
    const platform::ScreenImage before = ScreenAfter(c.mode, c.keys);
    const platform::ScreenImage after = ScreenAfter(c.mode, std::string(c.keys) + "I");
    EXPECT_EQ(before, after) << platform::DumpScreen(after);
  }
  // A volume identity alone is no host name of a file: the file still shows nothing.
  EntryExtra volume;
  volume.fsUuid = "1234-ABCD";
  Slot(1).extra = ExtraRef(volume);
  EXPECT_EQ(ScreenAfter(1, "{Down}"), ScreenAfter(1, "{Down}I"));
}

TEST_F(HostNamesScreen, ExtrasWithinTheLimitsDrawEveryClassicLineAsBefore) {
  BuildLetters();
  Slot(4).file->size = 99;  // nothing clamped
  struct View {
    int mode;
    const char* keys;
  };
  const View views[] = {{1, "{Down}{Down}"}, {2, "{End}"}, {3, ""}, {4, ""}};
  std::vector<platform::ScreenImage> classic;
  for (const View& v : views) classic.push_back(ScreenAfter(v.mode, v.keys));
  GiveExtras();
  for (std::size_t i = 0; i < std::size(views); ++i) {
    SCOPED_TRACE(views[i].mode);
    EXPECT_EQ(ScreenAfter(views[i].mode, views[i].keys), classic[i]) << Dump();
  }
}

TEST_F(HostNamesScreen, TheSearchBoxOffersLongNamesOnlyWhileHostNamesAreKnown) {
  BuildLetters();
  // Without host names: the classic box, and "3" is a key like any other the prompt ignores.
  ScreenAfter(1, "S");
  EXPECT_TRUE(TextAt(4, 16, console::PadRight("1) Filenames         2) Comments", 51, ' ')));
  Browse(1, "S3{Esc}{Esc}");
  EXPECT_EQ(browse::SearchKind, '\x1b');

  GiveExtras();
  ScreenAfter(1, "S");
  EXPECT_TRUE(TextAt(3, 15, "\xD5[ SEARCH ]"));
  EXPECT_TRUE(TextAt(4, 16, console::PadRight("1) Filenames         2) Comments    3) Long names", 51, ' ')));
  EXPECT_TRUE(TextAt(4, 17, console::PadRight("ESC to Quit", 51, ' ')));
  EXPECT_TRUE(TextAt(4, 18, console::PadRight("Your choice: ", 51, ' ')));
  ScreenAfter(1, "S3");
  EXPECT_TRUE(TextAt(4, 16, console::PadRight("Codes: + Vol, \\ Word, ? Any, * Repeat Any", 51, ' ')));
  EXPECT_TRUE(TextAt(4, 17, console::PadRight("Your choice: Find Long Name", 51, ' ')));
  EXPECT_TRUE(TextAt(4, 18, console::PadRight("Enter Search String:", 51, ' ')));
}

TEST_F(HostNamesScreen, LongNameSearchFindsTheHostNames) {
  BuildLetters();
  GiveExtras();
  struct Case {
    const char* pattern;
    const char* position;  // afterwards
  };
  const Case cases[] = {
      {"*GRANDMA*", "   3/   6"},
      {"letter to a", "   2/   6"},
      {"caf? men?.txt", "   6/   6"},  // one character each in code page 437, as on screen
      {"\\MEN?.TXT", "   6/   6"},
      {"*LETTERS", "   5/   6"},  // the directory's host name, not its path
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Browse(1, std::string("S3") + c.pattern + "{Enter}{Esc}");
    EXPECT_TRUE(TextAt(71, 1, c.position));
    EXPECT_EQ(browse::SearchKind, '3');
  }
  // Find next goes on with the long names; the 8.3 names are not what it reads.
  Browse(1, "S3LETTER{Enter}N{Esc}");
  EXPECT_TRUE(TextAt(71, 1, "   3/   6"));
  term.Type("S3LETTER~{Enter}");
  EXPECT_THROW(browse::BrowseCatalog(1), ScriptExhausted);
  EXPECT_NE(Dump().find(" [LETTER~] Not Found - press any key"), std::string::npos) << Dump();
  EXPECT_TRUE(TextAt(71, 1, "   1/   6"));
}

}  // namespace
}  // namespace vexa::browsetest
