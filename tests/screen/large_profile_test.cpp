// The large profile on screen and on disk, each beside the classic one: the status panel's and
// the browser's wider count fields with every other cell where the classic profile puts it, the
// files of a catalogue within the classic limits saved byte for byte alike, and the classic
// profile's refusal of a larger catalogue with nothing lost.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "browse/browser.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "console/direct.h"
#include "console/text.h"
#include "console/frames.h"
#include "platform/console.h"
#include "settings/settings.h"
#include "shell/exit.h"
#include "shell/main_menu.h"
#include "support/catalog_fixture.h"
#include "support/limits_scope.h"
#include "support/shell_fixture.h"

namespace vexa {
namespace {

using namespace catalog;
namespace fs = std::filesystem;

using Screen = std::array<std::string, 26>;  // rows 1..25 of the video memory (0 unused)

// The screen the terminal last showed while the program waited for a key.
Screen ShownScreen(const platform::ScriptedTerminal& term) {
  Screen rows;
  for (int r = 1; r <= 25; ++r) rows[static_cast<std::size_t>(r)] = term.Row(r);
  return rows;
}

// The cells (column, row) where two screens differ.
std::set<std::pair<int, int>> Differences(const Screen& a, const Screen& b) {
  std::set<std::pair<int, int>> cells;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const auto i = static_cast<std::size_t>(c - 1);
      if (a[static_cast<std::size_t>(r)][i] != b[static_cast<std::size_t>(r)][i]) cells.insert({c, r});
    }
  }
  return cells;
}

std::set<std::pair<int, int>> Span(int from, int to, int row) {
  std::set<std::pair<int, int>> cells;
  for (int c = from; c <= to; ++c) cells.insert({c, row});
  return cells;
}

class LargeProfile : public support::ShellTest {
 protected:
  void TearDown() override {
    UseLimits(LimitsProfile::kClassic);
    ShellTest::TearDown();
  }

  // The main menu of a fresh program in the profile, over a catalogue of `volumes` volumes of
  // `files` root files each, left with "0".
  Screen MainMenuIn(LimitsProfile profile, int volumes, int files) {
    UseLimits(profile);
    shell::StartProgram();
    for (int v = 1; v <= volumes; ++v) {
      support::VolumeSpec volume{"DISK" + std::to_string(v), 100, {}, {}};
      for (int f = 1; f <= files; ++f) volume.rootFiles.push_back({"F" + std::to_string(f) + ".TXT", f, 0});
      EXPECT_TRUE(support::AddTestVolume(volume));
    }
    CatalogSaved = true;
    term.Type("0");
    EXPECT_EQ(shell::RunMainMenu(), 0);
    return ShownScreen(term);
  }
};

std::string Framed(std::string_view inside) {
  std::string row(inside);
  row.resize(78, ' ');
  return "\xB3" + row + "\xB3";
}

TEST_F(LargeProfile, StatusPanelCountsWidenAndNothingElseMoves) {
  struct Case {
    LimitsProfile profile;
    int volumes;
    int files;
    const char* filesRow;
    const char* volumesRow;
    const char* memoryRow;
  };
  const std::vector<Case> cases{
      {LimitsProfile::kClassic, 2, 3, "  catalog in [C]       catalog [CAT     ]          total files [   6]",
       "  disks   in [B]       volume  [           ]     total volumes [   2]",
       "       sort  [U]     memory available for 3992 files or 3992 comments"},
      {LimitsProfile::kLarge, 2, 3, "  catalog in [C]       catalog [CAT     ]          total files [    6]",
       "  disks   in [B]       volume  [           ]     total volumes [    2]",
       "       sort  [U]     memory available for 31992 files or 31992 comments"},
      {LimitsProfile::kLarge, 3, 5999, "  catalog in [C]       catalog [CAT     ]          total files [17997]",
       "  disks   in [B]       volume  [           ]     total volumes [    3]",
       "       sort  [U]     memory available for 14000 files or 14000 comments"},
  };
  Screen classic;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.filesRow));
    const Screen shown = MainMenuIn(c.profile, c.volumes, c.files);
    EXPECT_EQ(shown[21], Framed(c.filesRow)) << term.Dump();
    EXPECT_EQ(shown[22], Framed(c.volumesRow)) << term.Dump();
    EXPECT_EQ(shown[23], Framed(c.memoryRow)) << term.Dump();
    if (c.profile == LimitsProfile::kClassic) classic = shown;
    if (c.profile == LimitsProfile::kLarge && c.volumes == 2) {
      // The fifth digit takes the closing bracket's column, which moves into the blank after
      // it; the memory figures are as long as they are. Every other cell is the classic one.
      std::set<std::pair<int, int>> expected = Span(66, 71, 21);
      expected.merge(Span(66, 71, 22));
      expected.merge(Span(44, 80, 23));
      expected.erase({80, 23});  // the frame
      EXPECT_TRUE(Differences(classic, shown).contains({71, 21}));
      for (const auto& cell : Differences(classic, shown)) {
        EXPECT_TRUE(expected.contains(cell)) << "column " << cell.first << ", row " << cell.second;
      }
    }
    UseLimits(LimitsProfile::kClassic);
    console::ResetScreenBufferState();
  }
}

// The browser's title row: the position text widens to 5 + 1 + 5 characters, still ending
// beside the frame's corner; its two extra columns come from the blanks between the header text
// and its closing bracket, so "] Line=" stands two columns further left. The header text, the
// list and the help line keep every cell.
TEST_F(LargeProfile, BrowserPositionTextWidensIntoTheTitlesBlanks) {
  struct Case {
    LimitsProfile profile;
    int files;
    const char* keys;
    const char* titleEnd;  // row 1 from column 61
  };
  const std::vector<Case> cases{
      {LimitsProfile::kClassic, 30, "{Esc}", "   ] Line=   1/  31\xB8"},
      {LimitsProfile::kLarge, 30, "{Esc}", " ] Line=    1/   31\xB8"},
      {LimitsProfile::kLarge, 12344, "{End}{Esc}", " ] Line=12345/12345\xB8"},
  };
  Screen classic;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titleEnd);
    UseLimits(c.profile);
    support::VolumeSpec volume{"DISK", 100, {}, {}};
    for (int f = 1; f <= c.files; ++f) volume.rootFiles.push_back({"F" + std::to_string(f) + ".TXT", f, 0});
    ASSERT_TRUE(support::AddTestVolume(volume));
    term.Type(c.keys);
    browse::BrowseCatalog(1);
    ASSERT_TRUE(term.ScriptDone());
    const Screen shown = ShownScreen(term);
    EXPECT_EQ(shown[1].substr(0, 60), "\xD5[ EDIT COMMENTS ] [" + console::PadRight("VOL\\PATH \x10 DISK\\", 40, ' '))
        << term.Dump();
    EXPECT_EQ(shown[1].substr(60), c.titleEnd) << term.Dump();
    if (c.profile == LimitsProfile::kClassic) classic = shown;
    if (c.profile == LimitsProfile::kLarge && c.files == 30) {
      const std::set<std::pair<int, int>> differ = Differences(classic, shown);
      EXPECT_TRUE(differ.contains({62, 1}));
      for (const auto& cell : differ) {
        EXPECT_TRUE(Span(62, 79, 1).contains(cell)) << "column " << cell.first << ", row " << cell.second;
      }
    }
    UseLimits(LimitsProfile::kClassic);
    console::ResetScreenBufferState();
  }
}

// ---- Files ----------------------------------------------------------------------------------

// A catalogue as the walk builds it: `volumes` volumes of `each` slots (the volume entry, nine
// root files, then directories of up to 48 files), a comment on every seventh slot, and the
// reverse of slot order as a name sort.
void BuildCatalogue(int volumes, int each) {
  for (int v = 1; v <= volumes; ++v) {
    support::VolumeSpec volume{"VOLUME" + std::to_string(v), 1000 + v, {}, {}};
    int left = each - 1;
    for (int f = 1; f <= 9 && left > 0; ++f, --left) volume.rootFiles.push_back({"R" + std::to_string(f) + ".TXT", f, f});
    for (int d = 1; left > 0; ++d) {
      support::DirSpec dir{"DIR" + std::to_string(d), {}};
      --left;
      for (int f = 1; f <= 48 && left > 0; ++f, --left) dir.files.push_back({"F" + std::to_string(f) + ".DAT", f * d, d});
      volume.dirs.push_back(dir);
    }
    ASSERT_TRUE(support::AddTestVolume(volume));
  }
  for (int s = 1; s <= SlotCount; s += 7) ASSERT_TRUE(support::AttachTestComment(s, "comment " + std::to_string(s)));
  for (int i = 1; i <= SlotCount; ++i) SortIndex[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(SlotCount + 1 - i);
  SortKind = SortOrder::kName;
  ASSERT_TRUE(support::CatalogIsSound());
}

// Every file of the catalogue directory, by name.
std::map<std::string, std::string> CatalogueFiles(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// A full classic catalogue (4000 entries, directories, comments, a sort order) saved in either
// profile: the same .DAT, .IND and .SRT, byte for byte, and nothing else beside them.
TEST_F(LargeProfile, ACatalogueWithinTheClassicLimitsSavesIdenticallyInBoth) {
  std::map<std::string, std::string> saved[2];
  for (const LimitsProfile profile : {LimitsProfile::kClassic, LimitsProfile::kLarge}) {
    SCOPED_TRACE(profile == LimitsProfile::kLarge ? "large" : "classic");
    fs::remove_all(root + "/CATALOG");
    UseLimits(profile);
    shell::StartProgram();
    settings::config.AutoLoad = 'B';
    BuildCatalogue(8, 500);
    ASSERT_EQ(SlotCount, 4000);
    ASSERT_TRUE(SaveCatalog());
    saved[profile == LimitsProfile::kLarge] = CatalogueFiles(root + "/CATALOG");
  }
  std::set<std::string> names;
  for (const auto& [name, bytes] : saved[1]) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{".vexa-lock", "CAT.DAT", "CAT.IND", "CAT.SRT"}));
  EXPECT_TRUE(saved[0] == saved[1]) << "the files of the two profiles differ";
  EXPECT_EQ(saved[1]["CAT.SRT"].size(), 8002u);
  EXPECT_EQ(saved[1]["CAT.IND"].size(), 13u * 9);
  const std::size_t dirs = 8 * 10;  // 500 - 1 - 9 = 490 slots: 10 directories of 49
  EXPECT_EQ(saved[1]["CAT.DAT"].size(), 55u * (2000 + dirs + (4000 + 6) / 7));
}

// Past 4000 entries the large profile writes the whole 2 + 2 x 32000-byte sort state, and a
// load gives back the catalogue and its order.
TEST_F(LargeProfile, ALargerCatalogueSavesAndLoadsWithItsWholeSortState) {
  UseLimits(LimitsProfile::kLarge);
  shell::StartProgram();
  settings::config.AutoLoad = 'B';
  BuildCatalogue(3, 1700);
  ASSERT_EQ(SlotCount, 5100);
  const CatalogImage before = TakeCatalogImage();
  const std::vector<std::int16_t> order(SortIndex.begin(), SortIndex.begin() + SlotCount + 1);
  ASSERT_TRUE(SaveCatalog());
  EXPECT_EQ(fs::file_size(root + "/CATALOG/CAT.SRT"), 64002u);
  shell::StartProgram();
  ASSERT_EQ(SlotCount, 0);
  ASSERT_TRUE(LoadCatalog(false));
  EXPECT_EQ(EncodeDataFile(TakeCatalogImage()), EncodeDataFile(before));
  EXPECT_EQ(EncodeIndexFile(TakeCatalogImage()), EncodeIndexFile(before));
  EXPECT_EQ(std::vector<std::int16_t>(SortIndex.begin(), SortIndex.begin() + SlotCount + 1), order);
  EXPECT_EQ(SortKind, SortOrder::kName);
  EXPECT_TRUE(support::CatalogIsSound());
}

// The classic profile meets a catalogue of 4500 entries: the error box names the file and the
// count and says how to start; the unsaved catalogue in memory stays whole, and no file of the
// catalogue directory changes. The large profile then loads the same files.
TEST_F(LargeProfile, TheClassicProfileRefusesALargerCatalogueAndKeepsWhatIsInMemory) {
  UseLimits(LimitsProfile::kLarge);
  shell::StartProgram();
  settings::config.CatalogName = "BIG";
  BuildCatalogue(3, 1500);
  ASSERT_TRUE(SaveCatalog());
  const std::map<std::string, std::string> onDisk = CatalogueFiles(root + "/CATALOG");

  UseLimits(LimitsProfile::kClassic);
  shell::StartProgram();
  settings::config.CatalogName = "BIG";
  ASSERT_TRUE(support::AddTestVolume({"KEEP", 9, {{"MINE.TXT", 5, 0}}, {}}));
  ASSERT_TRUE(support::AttachTestComment(2, "not saved yet"));
  CatalogSaved = false;
  const Bytes index = EncodeIndexFile(TakeCatalogImage());
  const Bytes data = EncodeDataFile(TakeCatalogImage());
  term.Type("Y ");  // the data-loss question, then the error box's key
  EXPECT_FALSE(LoadCatalog(false));
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(term.Row(13).substr(26, 53), "\xD5" "ERROR" + std::string(46, '\xCD') + "\xB8") << term.Dump();
  EXPECT_EQ(term.Row(14).substr(26, 53), console::PadRight("\xB3 - BIG.DAT holds 4500 entries:", 52, ' ') + "\xB3")
      << term.Dump();
  EXPECT_EQ(term.Row(15).substr(26, 53), console::PadRight("\xB3   start Vexa with VEXA_LIMITS=large", 52, ' ') + "\xB3")
      << term.Dump();
  EXPECT_EQ(EncodeIndexFile(TakeCatalogImage()), index);
  EXPECT_EQ(EncodeDataFile(TakeCatalogImage()), data);
  EXPECT_FALSE(CatalogSaved);
  EXPECT_TRUE(support::CatalogIsSound());
  EXPECT_TRUE(CatalogueFiles(root + "/CATALOG") == onDisk) << "the catalogue files changed";

  UseLimits(LimitsProfile::kLarge);
  shell::StartProgram();
  settings::config.CatalogName = "BIG";
  ASSERT_TRUE(LoadCatalog(false));
  EXPECT_EQ(SlotCount, 4500);
  EXPECT_EQ(VolumeCount, 3);
}

}  // namespace
}  // namespace vexa
