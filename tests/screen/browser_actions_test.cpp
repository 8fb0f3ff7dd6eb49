// The browser's entry actions on the screen: comments edited, moved and dropped; volumes
// renamed in the catalogue, selected and deleted from the list; the exit question after a
// change that only a move or rename made.
#include <string>

#include "browse/sort.h"
#include "catalog/record_heap.h"
#include "console/direct.h"
#include "console/errors.h"
#include "console/frames.h"
#include "console/text.h"
#include "platform/console.h"
#include "screen/browser_fixture.h"
#include "shell/exit.h"
#include "shell/main_menu.h"
#include "support/shell_fixture.h"

namespace vexa::browsetest {
namespace {

using catalog::SlotTable;
using platform::ScriptExhausted;

// Slots: 1 DISK1 ("MAIN DISK"), 2 BIG.DAT, 3 A.TXT ("HELLO"), 4 the directory SRC, 5 MAIN.C;
// 6 WORK; 7 TOOLS with 8 T.EXE.
void MakeCommentedCatalogue() {
  ASSERT_TRUE(support::AddTestVolume({"DISK1", 1234, {{"BIG.DAT", 9, kJuly4th1988}, {"A.TXT", 512, kJuly4th1988}},
                                      {{"SRC", {{"MAIN.C", 42, kJuly4th1988}}}}}));
  ASSERT_TRUE(support::AddTestVolume({"WORK", 7, {}, {}}));
  ASSERT_TRUE(support::AddTestVolume({"TOOLS", 8, {{"T.EXE", 1, 0}}, {}}));
  ASSERT_TRUE(support::AttachTestComment(1, "MAIN DISK"));
  ASSERT_TRUE(support::AttachTestComment(3, "HELLO"));
  // Set last, so a cleared flag after a test's keys comes from the browser and not from building
  // the catalogue.
  catalog::CatalogSaved = true;
}

// "(none)" keeps a slot without a record apart from one whose record holds empty text; the first
// edit case depends on that difference.
std::string CommentOf(int slot) {
  const catalog::CommentRec* c = SlotTable[static_cast<std::size_t>(slot)].comment.get();
  return c == nullptr ? "(none)" : c->text.str();
}

class CommentActions : public BrowserTest {
 protected:
  void SetUp() override {
    // The base SetUp resets the catalogue, so the entries can be built only after it.
    BrowserTest::SetUp();
    MakeCommentedCatalogue();
  }
};

TEST_F(CommentActions, EditMakesOrChangesTheComment) {
  struct Case {
    const char* keys;
    int slot;
    const char* comment;
  };
  // {End} inside the field keeps the old text and appends: "MAIN DISK" becomes "MAIN DISK, SPARE".
  // Outside the field, {End} goes to the last entry, slot 8.
  const Case cases[] = {
      {"{Down}E{Enter}", 2, ""},                    // a new, empty comment record is kept
      {"{Down}Cnew note{Enter}", 2, "new note"},  // C is the other key
      {"E{End}, SPARE{Enter}", 1, "MAIN DISK, SPARE"},
      {"{Down}{Down}EX{Enter}", 3, "X"},  // typing first replaces the text
      {"{End}E{Enter}", 8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    support::ResetCatalogForTest();
    MakeCommentedCatalogue();
    Browse(1, std::string(c.keys) + "{Esc}");
    // ASSERT rather than EXPECT, because the slot check below dereferences the record.
    ASSERT_NE(SlotTable[static_cast<std::size_t>(c.slot)].comment, nullptr);
    EXPECT_EQ(CommentOf(c.slot), c.comment);
    EXPECT_EQ(SlotTable[static_cast<std::size_t>(c.slot)].comment->slot, c.slot);
    EXPECT_FALSE(catalog::CatalogSaved);
    EXPECT_TRUE(support::CatalogIsSound());
    // List row r is drawn on screen row r + 1, below the title; slot 2 is therefore on screen row
    // 3. The padded text spans columns 35 to 78, so brackets left behind by the edit field would
    // fail the check.
    const int row = HighlightedRows(crt::Cells()).at(0);
    EXPECT_TRUE(TextAt(35, row + 1, "  " + console::PadRight(c.comment, 42, ' ')));
  }
}

TEST_F(CommentActions, EditFieldStandsOnTheCurrentRow) {
  // No Enter follows, so the script runs out while the field is open and its image stays on the
  // screen. The browser is called directly because the exception is expected. The field holds 40
  // characters between brackets in columns 36 and 77: 7 typed or kept, 33 blank.
  term.Type("{Down}{Down}E{End}ab");
  EXPECT_THROW(browse::BrowseCatalog(1), ScriptExhausted);
  EXPECT_TRUE(TextAt(36, 4, "[HELLOab" + std::string(33, ' ') + "]"));
}

TEST_F(CommentActions, MoveTakesTheCommentToAnotherEntry) {
  // The count must be the same after the move: the comment changes its slot without a record being
  // left over or lost.
  const std::size_t blocks = catalog::LiveBlockCount();
  Browse(1, "M{Down}{Down}{Down}{Down}M{Esc}");
  EXPECT_EQ(CommentOf(1), "(none)");
  EXPECT_EQ(CommentOf(5), "MAIN DISK");
  EXPECT_EQ(SlotTable[5].comment->slot, 5);
  EXPECT_TRUE(TextAt(37, 6, "MAIN DISK"));
  EXPECT_EQ(catalog::LiveBlockCount(), blocks);
  EXPECT_FALSE(catalog::CatalogSaved);
  EXPECT_TRUE(support::CatalogIsSound());
}

TEST_F(CommentActions, MoveOutcomes) {
  struct Case {
    const char* name;
    int mode;
    const char* keys;
    const char* slot1;  // the comments of slots 1 and 3 afterwards
    const char* slot3;
    int freed;  // comment records given back
    bool saved;
  };
  // The first M picks up and the second puts down. Picking up from an entry without a comment
  // still counts: putting that down on slot 3 removes HELLO. Putting a comment back where it was
  // frees nothing, yet the catalogue counts as changed.
  const Case cases[] = {
      {"onto an entry with a comment: it is replaced", 1, "M{Down}{Down}M{Esc}", "(none)", "MAIN DISK", 1, false},
      {"held when the browser ends: dropped", 1, "M{Esc}", "(none)", "HELLO", 1, false},
      {"held by Enter in mode 2", 2, "{Down}{Down}M{Enter}", "MAIN DISK", "(none)", 1, false},
      {"nothing picked up, dropped on a comment", 1, "{Down}M{Down}M{Esc}", "MAIN DISK", "(none)", 1, false},
      {"after a search", 1, "MS1A.TXT{Enter}M{Esc}", "(none)", "MAIN DISK", 1, false},
      {"back on the same entry", 3, "MM{Esc}", "MAIN DISK", "HELLO", 0, false},
      {"no move in mode 4", 4, "M{Down}M{Esc}", "MAIN DISK", "HELLO", 0, true},
      {"V and D outside the volume list", 1, "VD{Down}VD{Esc}", "MAIN DISK", "HELLO", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::ResetCatalogForTest();
    MakeCommentedCatalogue();
    const std::size_t blocks = catalog::LiveBlockCount();
    Browse(c.mode, c.keys);
    EXPECT_EQ(CommentOf(1), c.slot1);
    EXPECT_EQ(CommentOf(3), c.slot3);
    // For example, moving MAIN DISK onto slot 3 frees the record of HELLO, so one block fewer is
    // in use.
    EXPECT_EQ(catalog::LiveBlockCount(), blocks - static_cast<std::size_t>(c.freed));
    EXPECT_EQ(catalog::CatalogSaved, c.saved);
    EXPECT_EQ(catalog::SlotCount, 8);
    EXPECT_TRUE(support::CatalogIsSound());
  }
}

// The heap-error handler with its box and key, over a heap with no room left.
TEST_F(CommentActions, NoRoomForACommentEndsTheBrowser) {
  // The last allocation of the loop is meant to fail. The box handler is left out until then, as
  // no key has been typed yet to answer it.
  catalog::SetHeapFailureHandler(nullptr);
  // Blocks of exactly a comment's size are taken, so that not even one more comment fits
  // afterwards.
  while (catalog::AllocateBlock(sizeof(catalog::CommentRec)) != nullptr) {
  }
  catalog::SetHeapFailureHandler(console::HeapErrorHandler);
  // E, the text, Enter; the heap-error box takes one key; the browser ends without ESC.
  Browse(1, "{Down}Elost{Enter}{Enter}");
  EXPECT_EQ(CommentOf(2), "(none)");
  EXPECT_EQ(CommentOf(1), "MAIN DISK");
}

class BrowserVolumeActions : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    MakeCommentedCatalogue();
  }
};

TEST_F(BrowserVolumeActions, RenameStoresTheLabelInUpperCase) {
  struct Case {
    const char* keys;
    const char* label;
  };
  // The field opens filled to 11 characters with blanks. Typing at once replaces the label, while
  // moving the cursor first keeps it: four Rights pass WORK and x becomes the fifth character.
  const Case cases[] = {
      {"{Down}Vbackup{Enter}", "BACKUP     "},
      {"{Down}V{Ctrl+Y}{Enter}", "           "},
      {"{Down}V{End}-2{Enter}", "WORK       "},  // the full field drops its last character
      {"{Down}V{Right}{Right}{Right}{Right}x{Enter}", "WORKx      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    support::ResetCatalogForTest();
    MakeCommentedCatalogue();
    Browse(3, std::string(c.keys) + "{Esc}");
    // A volume's stored name is a zero character followed by the 11-character label. The zero is
    // built by count because a "\0" literal would convert to an empty string.
    EXPECT_EQ(SlotTable[6].file->name.str(), std::string(1, '\0') + console::UpperCase(c.label));
    EXPECT_TRUE(TextAt(2, 3, "VOL -\x10 " + console::UpperCase(c.label) + " FREE"));
    EXPECT_FALSE(catalog::CatalogSaved);
  }
}

TEST_F(BrowserVolumeActions, EnterSelectsTheVolumeAndEscapeKeepsTheEarlierChoice) {
  Browse(4, "{Down}{Down}{Enter}");
  // The length 12 is needed: without it the string would end at the leading zero character. The
  // selection is not reset between the calls, so the later ones must leave TOOLS in place.
  EXPECT_EQ(browse::SelectedVolumeName, std::string("\0TOOLS      ", 12));
  Browse(4, "{Down}{Esc}");
  EXPECT_EQ(browse::SelectedVolumeName, std::string("\0TOOLS      ", 12));
  Browse(3, "{Enter}");  // Enter ends the list but selects only in mode 4
  EXPECT_EQ(browse::SelectedVolumeName, std::string("\0TOOLS      ", 12));
  EXPECT_TRUE(catalog::CatalogSaved);
}

class DeleteFromList : public BrowserTest {};

TEST_F(DeleteFromList, TheListKeepsItsPlaceAndTheHighlightAnEntry) {
  struct Case {
    const char* name;
    int volumes;
    const char* keys;
    const char* position;  // the position text afterwards
    int row;
    int volumesAfter;
  };
  // Deleting volume 2 of 5 lets the next one move up into position 2. With 23 volumes, PgDn leaves
  // the last alone on row 1; after its deletion volume 22 is shown there. An emptied list reads 1
  // of 0 with the bar still on row 1.
  const Case cases[] = {
      {"a middle volume", 5, "{Down}DY", "   2/   4", 2, 4},
      {"the last volume moves the highlight up", 5, "{End}DY", "   4/   4", 4, 4},
      {"the last volume on the top row", 23, "{PgDn}DY", "  22/  22", 1, 22},
      {"the only volume", 1, "DY", "   1/   0", 1, 0},
      {"answer N", 5, "{Down}{Down}DN", "   3/   5", 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::ResetCatalogForTest();
    for (int v = 1; v <= c.volumes; ++v) ASSERT_TRUE(support::AddTestVolume(MakeVolume("V" + std::to_string(v), 2, 1, 1)));
    Browse(3, std::string(c.keys) + "{Esc}");
    EXPECT_EQ(catalog::VolumeCount, c.volumesAfter);
    EXPECT_TRUE(TextAt(71, 1, c.position));
    EXPECT_EQ(HighlightedRows(crt::Cells()), std::vector<int>{c.row}) << Dump();
    // With no volumes left the position names no slot, and the page check would report a failure.
    if (c.volumesAfter > 0) {
      EXPECT_TRUE(PageShowsCurrentEntry(crt::Cells(), 3));
    }
    EXPECT_TRUE(support::CatalogIsSound());
  }
}

TEST_F(DeleteFromList, DeletingInTheMiddleShowsTheNextVolumeInItsPlace) {
  for (int v = 1; v <= 3; ++v) ASSERT_TRUE(support::AddTestVolume(MakeVolume("VOL" + std::to_string(v), 1, 0, 0)));
  Browse(3, "{Down}DY{Esc}");
  EXPECT_TRUE(TextAt(2, 2, "VOL -\x10 VOL1"));
  EXPECT_TRUE(TextAt(2, 3, "VOL -\x10 VOL3"));
  // The list has become one line shorter, so the row VOL3 stood on must be blank across its full
  // width.
  EXPECT_TRUE(TextAt(2, 4, std::string(78, ' ')));
}

// The exit question comes after a change made only by a move or a rename.
class CommentExitQuestion : public support::ShellTest {};

TEST_F(CommentExitQuestion, AskedAfterAMoveOrARename) {
  struct Case {
    int mode;
    const char* keys;
    bool asked;
  };
  // The first case is the control: moving the highlight changes nothing. In the third, the comment
  // still held at ESC is dropped, which is a change too.
  const Case cases[] = {
      {1, "{Down}{Esc}", false},
      {1, "M{Down}M{Esc}", true},
      {1, "M{Esc}", true},
      {3, "{Down}Vspare{Enter}{Esc}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteFile("VEXA.CFG", "C:\\CATALOG\r\nCAT\r\nD\r\nN\r\n2\r\n3\r\n");
    support::ResetCatalogForTest();
    platform::ScriptedTerminal fresh;
    crt::AttachTerminal(&fresh);
    console::ResetScreenBufferState();
    console::ResetFrameState();
    shell::StartProgram();
    // Built after the program has started, and marked as saved, so the question can come only from
    // the keys below.
    MakeCommentedCatalogue();
    fresh.Type(c.keys);
    browse::BrowseCatalog(c.mode);
    // Typed once the browser has returned, so the main menu is what reads it.
    fresh.Type("0");
    if (c.asked) {
      EXPECT_THROW(shell::RunMainMenu(), ScriptExhausted);  // the question waits for its answer
      EXPECT_EQ(fresh.Row(16).substr(3, 37), "Please SAVE file data before Exiting!") << fresh.Dump();
    } else {
      EXPECT_EQ(shell::RunMainMenu(), 0) << fresh.Dump();
    }
    // The fixture's terminal goes back before fresh is destroyed at the end of the round;
    // otherwise the console would keep a pointer to a dead object.
    crt::AttachTerminal(&term);
  }
}

}  // namespace
}  // namespace vexa::browsetest
