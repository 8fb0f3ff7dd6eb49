// vexa catalog in this process: the summary line, the label rules (a disk without a label is
// an error, never a prompt), updates with their comments carried and dropped, and the runs that
// must change nothing on disk: refusals, a damaged catalogue, the volume limit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/cli_fixture.h"

namespace vexa {
namespace {

// Runs the catalog command in this process and compares its exit status, out and err word for word
// with what a user would get. Each test starts from the labelled disk that SetUp lays down,
// changes the tree or writes a ready-made catalogue, and then calls Run. Data and Index read the
// two catalogue files back, so that a refused run can be shown to have left their bytes alone.
// Several tests chain runs, and there the order counts: a later run reads the catalogue, the
// companion or the label that an earlier one saved.
class CliCatalogTest : public support::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // A.TXT, NEW.TXT, SUB and SUB\B.TXT are the 4 entries the summary lines count. The label file
    // gives the volume its name and is not an entry itself.
    tree.WriteFile("disk/.vexa-label", "WORK\n");
    tree.WriteFile("disk/A.TXT", "a");
    tree.WriteFile("disk/NEW.TXT", "new");
    tree.WriteFile("disk/SUB/B.TXT", "bb");
  }
  // Empty when there is no such file. Two empty values compare equal, so a test of "nothing
  // changed" needs a catalogue on disk before it takes its first copy.
  std::optional<std::string> Data() const { return tree.ReadFile("home/CATALOG/CAT.DAT"); }
  std::optional<std::string> Index() const { return tree.ReadFile("home/CATALOG/CAT.IND"); }
};

TEST_F(CliCatalogTest, CataloguesANewDiskAndSaves) {
  EXPECT_EQ(Run({"catalog"}), 0) << err;
  EXPECT_EQ(out, "catalogued WORK: 4 entries added, 0 removed, 0 comments carried, 0 dropped\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(Run({"find", "*"}), 0) << err;
  // The volume has an entry of its own beside the 4 added, hence 5 lines.
  EXPECT_EQ(OutLines().size(), 5u);
  EXPECT_EQ(OutLines()[4].substr(0, 19), "WORK:\\SUB\\B.TXT\t2\t2");
}

TEST_F(CliCatalogTest, ACataloguedDiskIsReadAgainOnlyWithUpdate) {
  ASSERT_EQ(Run({"catalog"}), 0) << err;
  // Taken after the first run, so the comparison below shows that the refused second run did not
  // save.
  const std::optional<std::string> data = Data();
  EXPECT_EQ(Run({"catalog"}), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "vexa catalog: the volume WORK is catalogued already: give --update to read it again\n");
  EXPECT_EQ(Data(), data);
  EXPECT_EQ(Run({"catalog", "--update"}), 0) << err;
  EXPECT_EQ(out, "updated WORK: 0 entries added, 0 removed, 0 comments carried, 0 dropped\n");
}

TEST_F(CliCatalogTest, AnUpdateCarriesTheCommentsOfWhatIsStillThere) {
  // Slots: 1 WORK, 2 A.TXT, 3 GONE.TXT, 4 \SUB\.
  WriteCatalogue({{"WORK", 10, {{"A.TXT", 1, 0}, {"GONE.TXT", 1, 0}}, {{"SUB", {}}}}},
                 {{2, "kept"}, {3, "lost"}, {4, "folder"}, {1, "the disk"}});
  EXPECT_EQ(Run({"catalog", "--update"}), 0) << err;
  // The volume's own comment survives too, as the find below shows, but the count of 2 carried
  // covers only A.TXT and SUB.
  EXPECT_EQ(out, "updated WORK: 2 entries added, 1 removed, 2 comments carried, 1 dropped (kept in CAT.LOS)\n");
  EXPECT_EQ(err, "");
  // A dropped comment is written out with the date, the label padded to 11 characters, the path
  // and the text, ending in CR LF.
  EXPECT_EQ(tree.ReadFile("home/CATALOG/CAT.LOS"), "2024-05-06\tWORK       \t\\GONE.TXT\tlost\r\n");
  EXPECT_EQ(Run({"find", "--comments", "*"}), 0);
  std::vector<std::string> commented;
  for (const std::string& line : OutLines()) {
    // Keeps the location before the first tab and the comment after the last one, so sizes and
    // dates of the disk's files do not enter the comparison.
    commented.push_back(line.substr(0, line.find('\t')) + " " + line.substr(line.rfind('\t') + 1));
  }
  EXPECT_EQ(commented, (std::vector<std::string>{"WORK: the disk", "WORK:\\A.TXT kept", "WORK:\\SUB\\ folder"}));
}

TEST_F(CliCatalogTest, ADiskWithoutALabelNeedsOne) {
  tree.WriteFile("disk/.vexa-label", "");
  std::remove(tree.Path("disk/.vexa-label").c_str());
  EXPECT_EQ(Run({"catalog"}), 1);
  EXPECT_EQ(err, "vexa catalog: the disk in B: has no volume label: name it with --label NAME\n");
  // The refusal comes before anything is created: not even the catalogue's directory is there.
  EXPECT_FALSE(tree.Exists("home/CATALOG"));
  // The label given is the disk's from now on, as menu choice 2 writes it.
  EXPECT_EQ(Run({"catalog", "--label", "stick 1"}), 0) << err;
  EXPECT_EQ(out, "catalogued STICK 1: 4 entries added, 0 removed, 0 comments carried, 0 dropped\n");
  // The label is stored in capitals and padded with blanks to 11 characters, 7 for STICK 1 and 4
  // blanks.
  EXPECT_EQ(tree.ReadFile("disk/.vexa-label"), "STICK 1    \n");
  // No --label this time: the run finds the volume again by the label the last one wrote to the
  // disk.
  EXPECT_EQ(Run({"catalog", "--update"}), 0) << err;
  EXPECT_EQ(out.substr(0, 16), "updated STICK 1:");
}

TEST_F(CliCatalogTest, ADisksOwnLabelIsAlwaysUsed) {
  EXPECT_EQ(Run({"catalog", "--label", "OTHER"}), 0) << err;
  EXPECT_EQ(out.substr(0, 16), "catalogued WORK:");
  EXPECT_EQ(err, "vexa catalog: the disk's own label, WORK, is used: --label is only for a disk without one\n");
  EXPECT_EQ(tree.ReadFile("disk/.vexa-label"), "WORK\n");
}

// The directory has no label file, so --label is needed here as for a disk. A path that does not
// exist is status 2, unlike the missing label, which is 1.
TEST_F(CliCatalogTest, ReadsADirectoryAsADiskOfItsOwn) {
  tree.WriteFile("elsewhere/X.TXT", "x");
  EXPECT_EQ(Run({"catalog", "--label", "PLACE", tree.Path("elsewhere")}), 0) << err;
  EXPECT_EQ(out, "catalogued PLACE: 1 entries added, 0 removed, 0 comments carried, 0 dropped\n");
  EXPECT_EQ(Run({"catalog", tree.Path("nowhere")}), 2);
  EXPECT_EQ(err, "vexa catalog: " + tree.Path("nowhere") + ": no such directory\n");
}

TEST_F(CliCatalogTest, RunsThatCannotCatalogueLeaveTheFilesAsTheyWere) {
  WriteCatalogue({{"OLD", 1, {{"X.TXT", 1, 0}}, {}}}, {});
  const std::optional<std::string> data = Data();
  const std::optional<std::string> index = Index();
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string message;
  };
  // TWELVE CHARS has 12 characters, one more than a label may have, and the empty label is below
  // the least of 1. Such errors in the words given end with 2, a drive that is not there with 1.
  const std::vector<Case> cases{
      {{"catalog", "Q:"}, 1, "vexa catalog: Q: Invalid Drive Number\n"},
      {{"catalog", "B:", "C:"}, 2, "vexa catalog: give one DRIVE: or PATH at most\n"},
      {{"catalog", "--label", "TWELVE CHARS"},
       2,
       "vexa catalog: --label TWELVE CHARS: a label is 1 to 11 printable ASCII characters\n"},
      {{"catalog", "--label", ""}, 2, "vexa catalog: --label : a label is 1 to 11 printable ASCII characters\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.words), c.status) << c.words.back();
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(out, "");
    EXPECT_EQ(Data(), data);
    EXPECT_EQ(Index(), index);
  }
  // A damaged catalogue is never written over.
  tree.WriteFile("home/CATALOG/CAT.DAT", data->substr(0, 30));
  EXPECT_EQ(Run({"catalog"}), 1);
  EXPECT_EQ(err, "vexa catalog: " + tree.Path("home/CATALOG/CAT.DAT") +
                     ": Disk Read Error (data file shorter than its index says): nothing was catalogued\n");
  // The 30 bytes are still there: the run neither repaired the file nor began a new one.
  EXPECT_EQ(Data(), data->substr(0, 30));
}

TEST_F(CliCatalogTest, TheCompanionIsWrittenAndKeepsTheOtherVolumesHostNames) {
  // This file brings the count to 5, and its name does not fit 8.3, so only the companion can give
  // it back in full.
  tree.WriteFile("disk/Letter to Grandma.docx", "dear");
  tree.WriteFile("other/Caf\xC3\xA9 Men\xC3\xBC.txt", "menu");
  ASSERT_EQ(Run({"catalog"}), 0) << err;
  EXPECT_EQ(out, "catalogued WORK: 5 entries added, 0 removed, 0 comments carried, 0 dropped\n");
  ASSERT_TRUE(tree.Exists("home/CATALOG/CAT.LFN"));
  // A second disk: the run loads the catalogue with its companion and saves both again, so the
  // first volume's host names are still known afterwards.
  ASSERT_EQ(Run({"catalog", "--label", "OTHER", tree.Path("other")}), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(Run({"find", "--long", "*grandma*"}), 0) << err;
  EXPECT_EQ(OutLines().size(), 1u);
  const std::string letter = "WORK:\\Letter to Grandma.docx\t4\t";
  EXPECT_EQ(OutLines()[0].substr(0, letter.size()), letter);
  EXPECT_EQ(Run({"find", "--long", "caf\u00e9 *"}), 0) << err;
  EXPECT_EQ(OutLines().size(), 1u);
  const std::string menu = "OTHER:\\Caf\u00e9 Men\u00fc.txt\t4\t";
  EXPECT_EQ(OutLines()[0].substr(0, menu.size()), menu);
  // An update keeps them too, and says nothing of the companion when it belongs.
  ASSERT_EQ(Run({"catalog", "--update"}), 0) << err;
  EXPECT_EQ(err, "");
  EXPECT_EQ(Run({"find", "--long", "caf\u00e9 *"}), 0) << err;
}

TEST_F(CliCatalogTest, TheVolumeLimitIsTold) {
  std::vector<support::VolumeSpec> volumes;
  // V1 to V250 fill the catalogue, and none is called WORK, so the fixture's disk would be the
  // 251st volume.
  for (int v = 1; v <= 250; ++v) volumes.push_back({"V" + std::to_string(v), 0, {}, {}});
  WriteCatalogue(volumes, {});
  const std::optional<std::string> data = Data();
  EXPECT_EQ(Run({"catalog"}), 1);
  EXPECT_EQ(err, "vexa catalog: Have Exceeded Maximum # of volumes.  Cannot catalog this disk.\n");
  EXPECT_EQ(Data(), data);
}

}  // namespace
}  // namespace vexa
