// The label dialogs on the scripted screen: a new label typed and written, the update question
// for a catalogued label, the manual name of a disk that cannot be written, and the naming
// dialog of menu choice 5 with its rename question and its error box.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/store.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "platform/scripted_terminal.h"
#include "scan/catalog_volume.h"
#include "scan/volume_labels.h"
#include "support/catalog_fixture.h"
#include "support/scan_fixture.h"

namespace vexa {
namespace {

using namespace vexa::catalog;

// ScratchLeft looks for this spelling and the lower-case one, since the host's file system may
// tell the two apart. A new name for the scratch file must be changed in both places, and in the
// link case below that spells it out.
constexpr std::string_view kScratchFile = "ZYXWKZJQ.Q9Z";

// Fixture for the label dialogs. Tests drive either the whole of scan::CatalogVolume or
// scan::NameVolume alone, with the keys queued beforehand, then compare the screen, the label file
// on the disk and the catalogue's globals. Checks on a read-only disk run in a child process and
// come back as a list of ints, because the child's screen and catalogue are not visible to the
// parent.
class LabelDialog : public support::ScanTest {
 protected:
  // What cataloguing does before it asks for the label.
  static void EnterScanRoot() {
    // The drive must be selected first: the path below has no drive letter, so it applies to
    // whichever drive is current.
    console::SelectDrive('B');
    dos::ChangeDirectory("\\");
  }
  // Empty when the disk has no label file, so a comparison with a text fails for a missing file as
  // well as for a wrong one.
  std::optional<std::string> LabelFile() const { return tree.ReadFile("disk/" + std::string(dos::kLabelFileName)); }
  bool ScratchLeft() const { return tree.Exists("disk/" + std::string(kScratchFile)) || tree.Exists("disk/zyxwkzjq.q9z"); }

  // Runs `body` with the disk read-only (a read-only bind mount in a mount namespace of a child
  // process): each named check the child makes must hold. The body types its own keys: what the
  // child uses up stays queued in the parent's terminal.
  void OnReadOnlyDisk(const std::vector<std::string>& names, const std::function<std::vector<int>()>& body) {
    const std::string disk = DiskPath();
    // An exception must not leave the child: it would go on running the other tests there.
    const auto guarded = [&body]() -> std::vector<int> {
      try {
        return body();
      } catch (const std::exception& e) {
        // The empty list returned after this message cannot match the number of names, so the size
        // check in the parent fails and the stopped child is not taken for a pass.
        std::fprintf(stderr, "the child stopped: %s\n", e.what());
        return {};
      }
    };
    const support::ChildReport report = support::RunInChild([disk] { return support::BindReadOnly(disk); }, guarded);
    // GTEST_SKIP and the ASSERT lines below return from this helper only, not from the test that
    // called it. Code placed after a call to OnReadOnlyDisk therefore still runs when the checks
    // were skipped.
    if (!report.skipped.empty()) GTEST_SKIP() << "no read-only disk here: " << report.skipped;
    ASSERT_FALSE(report.failed) << "the child did not report";
    ASSERT_EQ(report.values.size(), names.size());
    // Names and values are paired by position: a check added to a body needs its name at the same
    // place in the list, or a failure is reported under the wrong name.
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(report.values[i], 1) << names[i];
  }
};

TEST_F(LabelDialog, WritableDiskWithoutLabelAsksForOneWritesItAndIsCatalogued) {
  MakeDisk({"A.TXT", "SUB/B.TXT"});
  term.Type("work{Enter}");
  scan::CatalogVolume();
  EXPECT_TRUE(TextAt(4, 15, "[Volume Disk]"));
  EXPECT_TRUE(TextAt(4, 16, "No volume label on disk"));
  EXPECT_TRUE(TextAt(4, 17, std::string(51, ' ')));
  // The field shows the letters as typed; upper-casing happens when the label is taken, so the
  // reading line, the file and the catalogue all have WORK. Labels are filled with blanks to 11
  // characters: "work" is followed by 7.
  EXPECT_TRUE(TextAt(4, 18, "Enter new Volume Label > [work       ]"));
  EXPECT_TRUE(TextAt(4, 19, " Reading vol - WORK       ..."));
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(LabelFile(), "WORK       \n");
  EXPECT_FALSE(ScratchLeft()) << "the write test leaves nothing behind";
  EXPECT_EQ(CurrentVolumeName.str(), "WORK       ");
  ASSERT_EQ(VolumeCount, 1);
  // The volume entry, A.TXT, SUB and B.TXT.
  EXPECT_EQ(SlotCount, 4) << support::DumpCatalog();
  EXPECT_EQ(VolumeLabelOf(*SlotTable[1].file), "WORK       ");
  EXPECT_TRUE(support::CatalogIsSound());

  // The same disk again: its label is catalogued now.
  const std::vector<support::SlotRow> first = support::SnapshotCatalog();
  console::MessageBoxOpen = false;
  term.Type("N");
  scan::CatalogVolume();
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_TRUE(TextAt(4, 15, "[Update]"));
  EXPECT_TRUE(TextAt(4, 16, "Volume: WORK       "));
  EXPECT_TRUE(TextAt(4, 17, "Disk is already cataloged. Update? (Y/N) N"));
  EXPECT_EQ(support::SnapshotCatalog(), first);
  EXPECT_EQ(VolumeCount, 1);
}

// FAT, exFAT and FUSE disks refuse the label file's mode change: the typed label is written
// and kept without an error box, the disk is catalogued under it, and read again it is offered
// for the update.
TEST_F(LabelDialog, DiskWithoutFileModesIsLabelledAndCataloguedWithoutAnError) {
  for (const int error : {ENOSYS, EPERM, EOPNOTSUPP}) {
    SCOPED_TRACE(error);
    // Both resets are needed for each error number: the pass before left the disk labelled and
    // catalogued, and the update question would then take the keys meant for the label field.
    support::ResetCatalogForTest();
    ClearDisk();
    MakeDisk({"A.TXT", "SUB/B.TXT"});
    console::MessageBoxOpen = false;
    term.Type("work{Enter}");
    {
      // Sticky from the first mode change on, so trying again would fail the same way. FaultWasHit
      // is asked inside the block, while the fault is still armed; without that check the test
      // would also pass if no mode were ever set.
      dos::ScopedFault fault({dos::FaultKind::ChangeMode, 1, error, true, {}});
      scan::CatalogVolume();
      EXPECT_TRUE(dos::FaultWasHit()) << "the label file's mode was never set";
    }
    EXPECT_TRUE(term.ScriptDone());
    // The place and text are those the error box has in
    // LabelThatCannotBeWrittenShowsTheErrorBoxAndIsRecordedAnyway. If the box moves or is
    // reworded, this check must follow, or it passes without testing anything.
    EXPECT_NE(term.Row(14).substr(27, 37), "Error in Setting or Changing Vol Name") << term.Dump();
    EXPECT_TRUE(TextAt(4, 19, " Reading vol - WORK       ...")) << term.Dump();
    EXPECT_EQ(LabelFile(), "WORK       \n");
    EXPECT_FALSE(ScratchLeft());
    ASSERT_EQ(VolumeCount, 1);
    EXPECT_EQ(SlotCount, 4) << support::DumpCatalog();
    EXPECT_EQ(VolumeLabelOf(*SlotTable[1].file), "WORK       ");
    EXPECT_TRUE(support::CatalogIsSound());

    console::MessageBoxOpen = false;
    term.Type("N");
    {
      dos::ScopedFault fault({dos::FaultKind::ChangeMode, 1, error, true, {}});
      scan::CatalogVolume();
    }
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_TRUE(TextAt(4, 17, "Disk is already cataloged. Update? (Y/N) N")) << term.Dump();
    EXPECT_EQ(VolumeCount, 1);
  }
}

TEST_F(LabelDialog, CataloguedLabelAsksWhetherToUpdateTheLowerVolume) {
  struct Case {
    const char* keys;
    bool updated;
  };
  // Keys that are no answer (x, F1) are passed over until Y or N comes, in either case; the screen
  // shows the answer as a capital.
  const std::vector<Case> cases{{"xN", false}, {"n", false}, {"{F1}Y", true}, {"y", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    support::ResetCatalogForTest();
    ClearDisk();
    MakeDisk({"A.TXT", "NEW.TXT"});
    LabelDisk("WORK");
    // Two volumes carry the label WORK, numbers 1 and 3, with another between them, so the test
    // can tell which one the update picks.
    ASSERT_TRUE(support::AddTestVolume({"WORK", 0, {{"A.TXT", 0, 0}}, {}}));
    ASSERT_TRUE(support::AddTestVolume({"OTHER", 0, {{"O.TXT", 0, 0}}, {}}));
    ASSERT_TRUE(support::AddTestVolume({"WORK", 0, {{"A.TXT", 0, 0}}, {}}));
    // Starts as saved so that a change shows. An update clears CatalogSaved but leaves
    // DataInMemory alone, whereas cataloguing a new volume sets it.
    CatalogSaved = true;
    DataInMemory = false;
    const std::vector<support::SlotRow> before = support::SnapshotCatalog();
    term.Type(c.keys);
    scan::CatalogVolume();
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_TRUE(TextAt(4, 15, "[Update]"));
    EXPECT_TRUE(TextAt(4, 16, "Volume: WORK       "));
    EXPECT_TRUE(TextAt(4, 17, std::string("Disk is already cataloged. Update? (Y/N) ") + (c.updated ? "Y" : "N")));
    EXPECT_EQ(VolumeCount, 3) << "no new volume either way";
    EXPECT_EQ(CatalogSaved, !c.updated);
    EXPECT_FALSE(DataInMemory);
    if (c.updated) {
      // Volume 1 held slots 1 and 2 (its entry and A.TXT); NEW.TXT makes its last slot 3. The
      // volumes behind it move up by one, which is why volume 3 is checked by the distance between
      // its slots and not by their numbers.
      EXPECT_EQ(VolumeTable[1].lastSlot, 3) << "volume 1, the lower one, now holds both files";
      EXPECT_EQ(VolumeTable[3].lastSlot - VolumeTable[3].firstSlot, 1) << "volume 3 is untouched";
    } else {
      EXPECT_EQ(support::SnapshotCatalog(), before);
    }
    EXPECT_TRUE(support::CatalogIsSound());
  }
}

TEST_F(LabelDialog, LinksOnTheDiskNeverLeadTheLabelStepsToWriteElsewhere) {
  struct Case {
    const char* what;
    std::string link;  // a symbolic link of this name in the disk's root points at the victim
    const char* keys;
    const char* caption;
    std::optional<std::string> labelFile;  // afterwards
  };
  // Both cases expect the new-label dialog: a link must count neither as a label, which would skip
  // the question, nor as a sign that the disk is write protected, which would bring up [Name
  // Volume].
  const std::vector<Case> cases{
      {"a label file that is a link is no label, and the new one replaces the link",
       std::string(dos::kLabelFileName), "new{Enter}", "[Volume Disk]", "NEW        \n"},
      {"a scratch file that is a link is left alone, and the writable disk gets its label", "zyxwkzjq.q9z",
       "new{Enter}", "[Volume Disk]", "NEW        \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ResetCatalogForTest();
    ClearDisk();
    // The victim lies outside disk/, so a write that followed the link would show up here as
    // changed content.
    tree.WriteFile("victim", "precious\n");
    tree.Symlink(tree.Path("victim"), "disk/" + c.link);
    console::MessageBoxOpen = false;
    term.Type(c.keys);
    scan::CatalogVolume();
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_TRUE(TextAt(4, 15, c.caption));
    EXPECT_EQ(tree.ReadFile("victim"), "precious\n");
    // With the victim still "precious", finding the new label under this name also shows that the
    // name no longer leads to the victim.
    EXPECT_EQ(LabelFile(), c.labelFile);
  }
}

TEST_F(LabelDialog, WritableDiskWithLabelIsCataloguedUnderItAsStored) {
  MakeDisk({"A.TXT"});
  LabelDisk("Work");
  // No keys are queued: a dialog that waited for one would end the test with ScriptExhausted. The
  // label keeps its small letters, unlike a typed one, and is padded in memory only.
  scan::CatalogVolume();
  EXPECT_TRUE(TextAt(4, 15, "[Catalog Disk]")) << "no label dialog";
  EXPECT_TRUE(TextAt(4, 16, " Reading vol - Work       ..."));
  EXPECT_EQ(CurrentVolumeName.str(), "Work       ");
  EXPECT_EQ(LabelFile(), "Work\n") << "nothing written";
  EXPECT_EQ(SlotCount, 2);
}

TEST_F(LabelDialog, ReadOnlyDiskOffersTheManualNameAndEscGivesUp) {
  LabelDisk("Work");
  OnReadOnlyDisk({"caption", "line 1", "line 2", "line 3", "keys used up", "ok false"}, [this] {
    term.Type("x{F1}{Esc}");
    // Set to the opposite of the expected result, so the check on !ok proves that NameVolume
    // itself reported giving up.
    bool ok = true;
    EnterScanRoot();
    scan::NameVolume(true, ok);
    return std::vector<int>{static_cast<bool>(TextAt(4, 15, "[Name Volume]")),
                            static_cast<bool>(TextAt(4, 16, "Disk is write protected or Directory full")),
                            static_cast<bool>(TextAt(4, 17, "Press ENTER to enter volume name Manually")),
                            static_cast<bool>(TextAt(4, 18, "   or ESC to correct error and try again.")),
                            term.ScriptDone(), !ok};
  });
}

TEST_F(LabelDialog, ManualFieldStartsWithTheLabelRead) {
  LabelDisk("Work");
  OnReadOnlyDisk({"line 1", "line 2", "the field"}, [this] {
    term.Type("{Enter}");  // the script ends while the field waits for its first key
    bool ok = true;
    EnterScanRoot();
    try {
      scan::NameVolume(true, ok);
    } catch (const platform::ScriptExhausted&) {
    }
    // The field is 13 characters wide, 11 for the label and 2 brackets. It offers "Work" as
    // stored; the capitals come only when Enter takes it, as the next test shows.
    return std::vector<int>{term.Row(16).substr(3, 36) == "Enter Manually Recorded Volume Name ",
                            term.Row(17).substr(3, 18) == "Present Vol Name: ",
                            term.Row(18).substr(21, 13) == "[Work       ]"};
  });
}

TEST_F(LabelDialog, ReadOnlyDiskIsCataloguedUnderTheManualNameOnly) {
  struct Case {
    const char* what;
    const char* keys;
    const char* name;  // nullptr: nothing catalogued
  };
  // The first key answers the write-protected question, where y serves as well as Enter; the rest
  // go to the field. Typing "old" replaces the offered "Work" instead of adding to it, and Ctrl+Y
  // empties the field, which then catalogues nothing.
  const std::vector<Case> cases{
      {"Enter takes the label read, upper-cased", "{Enter}{Enter}", "WORK       "},
      {"y, then a typed name", "yold{Enter}", "OLD        "},
      {"an emptied field gives up", "Y{Ctrl+Y}{Enter}", nullptr},
  };
  MakeDisk({"A.TXT"});
  LabelDisk("Work");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ResetCatalogForTest();
    OnReadOnlyDisk({"keys used up", "catalogued or not", "the name", "label file unchanged", "no scratch file"},
                   [&] {
                     term.Type(c.keys);
                     scan::CatalogVolume();
                     return std::vector<int>{term.ScriptDone(), VolumeCount == (c.name != nullptr ? 1 : 0),
                                             c.name == nullptr || CurrentVolumeName.str() == c.name,
                                             LabelFile() == "Work\n", !ScratchLeft()};
                   });
  }
}

TEST_F(LabelDialog, NamingDialogRenamesCreatesOrKeepsTheLabel) {
  struct Case {
    const char* what;
    const char* label;  // nullptr: the disk has none
    const char* keys;
    std::vector<std::pair<int, std::string>> rows;  // screen row, text from column 4
    const char* written;                            // the label file afterwards
    const char* name;                               // CurrentVolumeName afterwards
  };
  // An empty field is accepted here, unlike in the manual dialog: Enter alone writes 11 blanks as
  // the label. On a rename the field starts empty, not with the old label, and the question's row
  // is blanked first.
  const std::vector<Case> cases{
      {"N keeps everything", "OLD", "xN",
       {{16, "Current Volume is OLD        "}, {17, "Are you sure you want to change ? "}},
       "OLD\n", "PREVIOUS"},
      {"Y renames", "OLD", "ynew{Enter}",
       {{16, "Current Volume is OLD        "}, {17, std::string(40, ' ')}, {18, "Enter new Volume Label > [new        ]"}},
       "NEW        \n", "NEW        "},
      {"a disk without a label gets one", nullptr, "{Enter}",
       {{16, "No volume label on disk"}, {18, "Enter new Volume Label > [           ]"}},
       "           \n", "           "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearDisk();
    if (c.label != nullptr) LabelDisk(c.label);
    // A marker that matches no label on the disk: after N it must still be there, so merely
    // showing the current label may not store it in CurrentVolumeName.
    CurrentVolumeName = "PREVIOUS";
    console::MessageBoxOpen = false;
    term.Type(c.keys);
    // Starts false because all three cases must set it, N included: keeping the old label is not a
    // failure.
    bool ok = false;
    scan::NameVolume(false, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_TRUE(TextAt(4, 15, "[Volume Disk]"));
    for (const auto& [row, text] : c.rows) EXPECT_TRUE(TextAt(4, row, text));
    EXPECT_EQ(LabelFile(), c.written);
    EXPECT_EQ(CurrentVolumeName.str(), c.name);
    EXPECT_EQ(VolumeCount, 0) << "the catalogue is not touched";
  }
}

TEST_F(LabelDialog, LabelThatCannotBeWrittenShowsTheErrorBoxAndIsRecordedAnyway) {
  LabelDisk("OLD");
  OnReadOnlyDisk({"error line 1", "error line 2", "the key taken", "ok", "name recorded", "disk keeps its label"},
                 [this] {
                   // Y agrees to the change, "ro" and Enter give the label, and x closes the error
                   // box. The failed write still leaves ok true and RO in CurrentVolumeName, while
                   // the file on the disk keeps OLD.
                   term.Type("Yro{Enter}x");
                   bool ok = false;
                   scan::NameVolume(false, ok);
                   return std::vector<int>{
                       term.Row(14).substr(27, 37) == "Error in Setting or Changing Vol Name",
                       term.Row(15).substr(27, 35) == "  Drive not ready or directory full", term.ScriptDone(), ok,
                       CurrentVolumeName.str() == "RO         ", LabelFile() == "OLD\n"};
                 });
}

}  // namespace
}  // namespace vexa
