// The load's box when the companion file is not used: the one line under the specified ones and
// its key, cell for cell; and the same load with a sound companion or none, which shows nothing more.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/companion.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "console/frames.h"
#include "platform/console.h"
#include "settings/settings.h"
#include "support/catalog_fixture.h"
#include "support/shell_fixture.h"

namespace vexa {
namespace {

using namespace catalog;

std::string Line(int count) { return std::string(static_cast<std::size_t>(count), '\xCD'); }
std::string BoxTitle(const std::string& caption) {
  return "\xD5[" + caption + "]" + Line(51 - static_cast<int>(caption.size()) - 2) + "\xB8";
}
std::string BoxRow(std::string text) {
  text.resize(51, ' ');
  return "\xB3" + text + "\xB3";
}
const std::string kBoxBottom = "\xD4" + Line(51) + "\xBE";

class CompanionScreen : public support::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    support::ResetCatalogForTest();
  }
  void TearDown() override {
    support::ResetCatalogForTest();
    ShellTest::TearDown();
  }
  // CAT.DAT, CAT.IND and (with `companion`) CAT.LFN of a one-volume catalogue whose file knows
  // its host name; the catalogue in memory is then empty again, nothing unsaved.
  void SaveCatalogue(bool companion) {
    std::filesystem::remove_all(root + "/CATALOG");  // a first save: no backup question
    support::ResetCatalogForTest();
    ASSERT_TRUE(support::AddTestVolume({"LETTERS", 10, {{"LETTER~1.DOC", 5}}, {}}));
    EntryExtra letter;
    letter.hostName = "Letter to Grandma.docx";
    letter.size = 5;
    if (companion) SlotTable[2].extra = ExtraRef(letter);
    ASSERT_TRUE(SaveCatalog());
    support::ResetCatalogForTest();
  }
  static void FreshScreen() {
    crt::SetWindow(1, 1, 80, 25);
    crt::SetTextAttribute(0x07);
    crt::ClearWindow();
    console::MessageBoxOpen = false;
  }
  std::string Shown(int row) const { return term.Row(row).substr(2, 53); }
};

TEST_F(CompanionScreen, ACompanionOfAnotherSaveGetsOneLineAndAKeyUnderTheLoadingLine) {
  SaveCatalogue(true);
  // The volume renamed LXTTERS by another program of the family: its record kind, the name's
  // offset in the FileRec, the length byte, the marker, then the label's second letter.
  std::string data = ReadFile("CATALOG/CAT.DAT");
  data[1 + 4 + 1 + 1 + 1] = 'X';
  WriteFile("CATALOG/CAT.DAT", data);
  FreshScreen();
  term.Type("CAT{Enter}x");
  ASSERT_TRUE(LoadCatalog(true));
  EXPECT_TRUE(term.ScriptDone());
  // The box at the last key wait: the prompt has scrolled up by the two added lines.
  const std::vector<std::string> box{BoxTitle("Loading"),
                                     BoxRow("  Catalog to Load: [CAT     ]"),
                                     BoxRow(" - Loading: CAT...."),
                                     BoxRow(" - CAT.LFN ignored: it belongs to another save"),
                                     BoxRow("  Press any key to continue"),
                                     kBoxBottom};
  for (int row = 15; row <= 20; ++row) {
    EXPECT_EQ(Shown(row), box[static_cast<std::size_t>(row - 15)]) << "row " << row << "\n" << term.Dump();
  }
  // The line is written in the box's own text colour, like the lines above it.
  EXPECT_EQ(term.Attribute(5, 18), term.Attribute(5, 17));
  EXPECT_EQ(term.Attribute(40, 18), term.Attribute(5, 17));
  EXPECT_EQ(VolumeLabelOf(*SlotTable[1].file).substr(0, 7), "LXTTERS");
  EXPECT_EQ(ExtraOf(2), nullptr);
}

// With the companion used, or none there, the box holds the specified lines and nothing else,
// and no key is waited for.
TEST_F(CompanionScreen, ASoundCompanionOrNoneShowsOnlyTheSpecifiedLines) {
  for (const bool companion : {true, false}) {
    SCOPED_TRACE(companion ? "sound companion" : "no companion");
    SaveCatalogue(companion);
    FreshScreen();
    term.Type("CAT{Enter}");
    ASSERT_TRUE(LoadCatalog(true));
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_EQ(Cells(16, 3, 55), BoxRow(""));
    EXPECT_EQ(Cells(17, 3, 55), BoxRow("  Catalog to Load: [CAT     ]"));
    EXPECT_EQ(Cells(18, 3, 55), BoxRow(" - Loading: CAT...."));
    EXPECT_EQ(Cells(19, 3, 55), BoxRow(""));
    EXPECT_EQ(ExtraOf(2) != nullptr, companion);
    if (companion) {
      EXPECT_EQ(ExtraOf(2)->hostName(), "Letter to Grandma.docx");
    }
  }
}

}  // namespace
}  // namespace vexa
