// vexa find, volumes and export against a fixture catalogue: a table of find cases with their
// exact output lines and exit statuses, damaged and missing catalogues, and the exact lines of
// the other two read-only commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_fixture.h"

namespace vexa {
namespace {

using support::DirSpec;
using support::FileSpec;
using support::PackDateTime;
using support::VolumeSpec;

// Checks find, volumes and export against one catalogue held as constants: the volumes and
// comments that SetUp writes to disk, and beside them the exact line find must print for each
// slot. The tests run a command and compare its status, out and err with those values. A change to
// a volume, a comment or the slot order therefore has to be made in the specs, the expected lines
// and the totals of the volumes test together. Tests that need a damaged, read-only or second
// catalogue alter the tree after SetUp and before the run.
const std::int32_t kMarch = PackDateTime(1994, 3, 7, 14, 22, 10);
const std::int32_t kJune = PackDateTime(2003, 6, 30, 8, 5, 0);

// Slots: 1 WORK, 2 README.TXT, 3 MYREAD.ME, 4 \DOCS\, 5 \SRC\, 6 ROAD.TXT, 7 \SRC\LIB\, 8 UTIL.C,
// 9 DISK2, 10 A.TXT, 11 AB.TXT, 12 CAFé.TXT, 13 BACKUP, 14 OLD.ZIP.
const std::vector<VolumeSpec> kVolumes{
    {"WORK",
     1200,
     {{"README.TXT", 120, kMarch}, {"MYREAD.ME", 5, kMarch}},
     {{"DOCS", {}}, {"SRC", {{"ROAD.TXT", 300, kJune}}}, {"SRC\\LIB", {{"UTIL.C", 77, kJune}}}}},
    {"DISK2", 50, {{"A.TXT", 1, kJune}, {"AB.TXT", 2, kJune}, {"CAF\x82.TXT", 3, kJune}}, {}},
    {"BACKUP", 0, {{"OLD.ZIP", 2147483647, kMarch}}, {}},
};
// One numbering runs through volumes, files and directories alike, so 10 is A.TXT in DISK2. An
// entry put in ahead of others shifts them, and these numbers must follow. The quotes in slot 2
// make the JSON export show its escapes.
const std::vector<support::SlotComment> kComments{
    {1, "the work disk"}, {2, "keep, \"quoted\""}, {4, "old manuals"}, {10, "MONTHLY REPORT"}, {11, "fix x"},
};

// The lines find prints for each slot of the fixture.
const std::string kWork = "WORK:\t\t\tthe work disk";
// Location, size, date and comment, parted by tabs. An empty field keeps its tab, so each line has
// three whether or not there is a comment.
const std::string kReadme = "WORK:\\README.TXT\t120\t1994-03-07T14:22:10\tkeep, \"quoted\"";
const std::string kMyread = "WORK:\\MYREAD.ME\t5\t1994-03-07T14:22:10\t";
// A directory ends in a backslash and has no size. It was given no date, which prints with month
// and day zero.
const std::string kDocs = "WORK:\\DOCS\\\t\t1980-00-00T00:00:00\told manuals";
const std::string kSrc = "WORK:\\SRC\\\t\t1980-00-00T00:00:00\t";
const std::string kRoad = "WORK:\\SRC\\ROAD.TXT\t300\t2003-06-30T08:05:00\t";
const std::string kLib = "WORK:\\SRC\\LIB\\\t\t1980-00-00T00:00:00\t";
const std::string kUtil = "WORK:\\SRC\\LIB\\UTIL.C\t77\t2003-06-30T08:05:00\t";
const std::string kDisk2 = "DISK2:\t\t\t";
const std::string kA = "DISK2:\\A.TXT\t1\t2003-06-30T08:05:00\tMONTHLY REPORT";
const std::string kAb = "DISK2:\\AB.TXT\t2\t2003-06-30T08:05:00\tfix x";
// Byte 82h of code page 437 in the catalogue is printed as the two UTF-8 bytes of the same letter.
const std::string kCafe = "DISK2:\\CAF\u00e9.TXT\t3\t2003-06-30T08:05:00\t";
const std::string kBackup = "BACKUP:\t\t\t";
// The greatest value a signed 32-bit size can hold, to show that it prints as a positive number.
const std::string kZip = "BACKUP:\\OLD.ZIP\t2147483647\t1994-03-07T14:22:10\t";

class CliFindTest : public support::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // Each test gets a fixture of its own, so a test may overwrite or delete these files without
    // disturbing the next.
    WriteCatalogue(kVolumes, kComments);
  }
};

// Status 0 means something was found, 1 that nothing matched, and 2 that the command could not be
// carried out as given.
TEST_F(CliFindTest, MatchesAsTheBrowserSearchDoes) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> lines;
    int status;
  };
  // The question mark stands for one character: R?AD takes README.TXT and ROAD.TXT, while ?.TXT
  // takes A.TXT but not AB.TXT, which has a B where the dot should be. With --comments a leading
  // backslash tries the pattern at the start of each word, so \REP finds MONTHLY REPORT, though
  // plain REPORT does not. Several patterns give one list in slot order: UTIL before READ still
  // prints README.TXT first. Among the errors, 41 characters are too many for a pattern, and the
  // last one has no counterpart in code page 437.
  const std::vector<Case> cases{
      // Names: a prefix test, a star lets the match start anywhere, case does not count.
      {{"find", "READ"}, {kReadme}, 0},
      {{"find", "*READ"}, {kReadme, kMyread}, 0},
      {{"find", "readme"}, {kReadme}, 0},
      {{"find", "R?AD"}, {kReadme, kRoad}, 0},
      {{"find", "?.TXT"}, {kA}, 0},
      {{"find", "A*B"}, {kAb}, 0},
      // A directory by its own name; "+" the volumes' entries; several patterns, slot order.
      {{"find", "LIB"}, {kLib}, 0},
      {{"find", "+DISK"}, {kDisk2}, 0},
      {{"find", "UTIL", "READ"}, {kReadme, kUtil}, 0},
      {{"find", "*"},
       {kWork, kReadme, kMyread, kDocs, kSrc, kRoad, kLib, kUtil, kDisk2, kA, kAb, kCafe, kBackup, kZip},
       0},
      // A name in code page 437 found by its UTF-8 spelling.
      {{"find", "caf\u00e9*"}, {kCafe}, 0},
      // Comments, plain and word by word (a last word of one character included).
      {{"find", "--comments", "KEEP"}, {kReadme}, 0},
      {{"find", "--comments", "\\REP"}, {kA}, 0},
      {{"find", "--comments", "\\X"}, {kAb}, 0},
      {{"find", "--comments", "*disk"}, {kWork}, 0},
      // Labels, and long names (the 8.3 names while the catalogue has no others).
      {{"find", "--labels", "B*"}, {kBackup}, 0},
      {{"find", "--labels", "*2"}, {kDisk2}, 0},
      {{"find", "--long", "*.TXT"}, {kReadme, kRoad, kA, kAb, kCafe}, 0},
      {{"find", "--long", "SRC"}, {kSrc}, 0},
      // One volume, by its label in any case.
      {{"find", "--volume", "disk2", "*.TXT"}, {kA, kAb, kCafe}, 0},
      {{"find", "--volume=BACKUP", "*"}, {kBackup, kZip}, 0},
      // Nothing found.
      {{"find", "NOTHING"}, {}, 1},
      {{"find", "READ.ME"}, {}, 1},  // MYREAD.ME holds it, but a pattern matches from the start
      {{"find", "--comments", "REPORT"}, {}, 1},
      {{"find", "--labels", "README"}, {}, 1},
      // Errors.
      {{"find"}, {}, 2},
      {{"find", "--volume", "nope", "X"}, {}, 2},
      {{"find", "--comments", "--long", "X"}, {}, 2},
      {{"find", "--colour", "X"}, {}, 2},
      {{"find", "X", "--volume"}, {}, 2},
      {{"find", std::string(41, 'A')}, {}, 2},
      {{"find", "\u4e00"}, {}, 2},
  };
  for (const Case& c : cases) {
    // The command line is put together again only for the failure messages, to tell which row of
    // the table went wrong.
    std::string words;
    for (const std::string& w : c.words) words += " " + w;
    EXPECT_EQ(Run(c.words), c.status) << "vexa" << words << "\n" << err;
    EXPECT_EQ(OutLines(), c.lines) << "vexa" << words;
    // Something is said on err exactly when the status is 2. A search that finds nothing stays
    // silent, so scripts must look at the status.
    EXPECT_EQ(err.empty(), c.status != 2) << "vexa" << words << ": " << err;
  }
}

TEST_F(CliFindTest, ErrorsNameTheirCause) {
  EXPECT_EQ(Run({"find", "--volume", "nope", "X"}), 2);
  EXPECT_EQ(err, "vexa find: no volume is labelled nope\n");
  EXPECT_EQ(Run({"find", "--colour", "X"}), 2);
  EXPECT_EQ(err,
            "vexa find: unrecognized option '--colour'\n"
            "Usage: vexa find [--comments|--labels|--long] [--volume LABEL] [--print0] PATTERN...\n"
            "Try 'vexa find --help' for more information.\n");
  EXPECT_EQ(Run({"find", "X", "--volume"}), 2);
  // Only the first line is compared, since an error in the options is followed by the usage text.
  EXPECT_EQ(err.substr(0, err.find('\n')), "vexa find: option '--volume' needs a value");
}

TEST_F(CliFindTest, Print0EndsEveryEntryWithNul) {
  EXPECT_EQ(Run({"find", "--print0", "--volume", "DISK2", "A*"}), 0);
  // The characters are added one at a time because a "\0" literal would count as an empty string
  // and append nothing.
  EXPECT_EQ(out, kA + '\0' + kAb + '\0');
}

TEST_F(CliFindTest, NamesTheCatalogueByItsPath) {
  // A second catalogue beside CAT. Its volume label and file are found nowhere in CAT, so a hit
  // proves which of the two was opened.
  WriteCatalogue({{"OTHER", 7, {{"X.TXT", 9, kMarch}}, {}}}, {}, "MINE");
  // The extension may be left out and the name given in small letters, though the files on disk
  // are in capitals.
  for (const std::string& path :
       {tree.Path("home/CATALOG/MINE.DAT"), tree.Path("home/CATALOG/mine"), tree.Path("home/CATALOG/mine.dat")}) {
    EXPECT_EQ(Run({"find", "--catalog", path, "X"}), 0) << path << "\n" << err;
    EXPECT_EQ(OutLines(), std::vector<std::string>{"OTHER:\\X.TXT\t9\t1994-03-07T14:22:10\t"}) << path;
  }
  // TOOLONGNAME has 11 characters, and a catalogue's name may have 8 at most.
  EXPECT_EQ(Run({"find", "--catalog", tree.Path("home/CATALOG/TOOLONGNAME"), "X"}), 2);
  EXPECT_NE(err.find("NAME of 1 to 8"), std::string::npos) << err;
}

TEST_F(CliFindTest, SettingsNameTheDefaultCatalogue) {
  WriteCatalogue({{"OTHER", 7, {{"X.TXT", 9, kMarch}}, {}}}, {}, "MINE");
  // The second line names the catalogue. The two lines expected are the entries of OTHER and
  // X.TXT, so MINE was read without --catalog.
  tree.WriteFile("home/VEXA.CFG", "C:\\CATALOG\r\nMINE\r\nB\r\nN\r\n2\r\n3\r\n");
  EXPECT_EQ(Run({"find", "*"}), 0) << err;
  EXPECT_EQ(OutLines().size(), 2u);
  // A line that cannot be read: said, and the defaults (CAT) hold as at the program's start.
  tree.WriteFile("home/VEXA.CFG", "C:\\CATALOG\r\nMINE\r\nB\r\nN\r\nlots\r\n3\r\n");
  EXPECT_EQ(Run({"find", "README"}), 0);
  // MINE could still be read from the second line, but one bad line sets the whole file aside:
  // README is found in CAT. The run goes on with status 0 and one line on err.
  EXPECT_EQ(OutLines(), std::vector<std::string>{kReadme});
  EXPECT_EQ(err, "vexa find: VEXA.CFG: Unknown Error #106 (the defaults hold)\n");
}

TEST_F(CliFindTest, ADamagedOrMissingCatalogueIsAnError) {
  const std::string data = tree.Path("home/CATALOG/CAT.DAT");
  const std::string index = tree.Path("home/CATALOG/CAT.IND");
  const std::string whole = *tree.ReadFile("home/CATALOG/CAT.DAT");
  struct Case {
    std::string dataBytes;  // what CAT.DAT holds; "-" for no file
    std::string message;
  };
  std::string wrongSlot = whole;
  // Changes one byte and leaves the length as it was, so only the check of the slot number inside
  // the record can notice it.
  wrongSlot[30] = 9;  // the FileRec of slot 2 names slot 9
  // The first case keeps 165 bytes of the data and leaves the index as it was, so the two no
  // longer agree on the length. The missing file comes last, and each case sets up its own bytes
  // anew.
  const std::vector<Case> cases{
      {whole.substr(0, 55 * 3), "vexa find: " + data + ": Disk Read Error (data file shorter than its index says)\n"},
      {wrongSlot, "vexa find: " + data + " is damaged: slot 2: record names slot 9\n"},
      {"-", "vexa find: " + data + ": File Not Found\n"},
  };
  for (const Case& c : cases) {
    if (c.dataBytes == "-") {
      std::remove(data.c_str());
    } else {
      tree.WriteFile("home/CATALOG/CAT.DAT", c.dataBytes);
    }
    EXPECT_EQ(Run({"find", "*"}), 2);
    // No entry may be printed before the damage is noticed, even though the records ahead of it
    // could be read.
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, c.message);
  }
  std::remove(index.c_str());
  // With both files gone, the message still names the data file. The status is 2 for volumes as
  // for find, and the prefix follows the command.
  EXPECT_EQ(Run({"volumes"}), 2);
  EXPECT_EQ(err, "vexa volumes: " + data + ": File Not Found\n");
}

TEST_F(CliFindTest, ReadsAReadOnlyCatalogueAndWritesNothing) {
  // The modes protect the contents of the two files but do not keep new ones from being made
  // beside them. That is why the lock, the list of lost comments and the sorted file are looked
  // for by name below.
  tree.WriteFile("home/CATALOG/CAT.DAT", *tree.ReadFile("home/CATALOG/CAT.DAT"), 0444);
  tree.WriteFile("home/CATALOG/CAT.IND", *tree.ReadFile("home/CATALOG/CAT.IND"), 0444);
  EXPECT_EQ(Run({"find", "READ"}), 0) << err;
  EXPECT_EQ(Run({"volumes"}), 0) << err;
  EXPECT_EQ(Run({"export", "--format", "csv"}), 0) << err;
  EXPECT_FALSE(tree.Exists("home/CATALOG/.vexa-lock"));
  EXPECT_FALSE(tree.Exists("home/CATALOG/CAT.LOS"));
  EXPECT_FALSE(tree.Exists("home/CATALOG/CAT.SRT"));
}

TEST_F(CliFindTest, VolumesGivesOneLineEach) {
  EXPECT_EQ(Run({"volumes"}), 0) << err;
  // Label, number of files, their total size, free space, UUID and mount path. WORK has 4 files of
  // 120 + 5 + 300 + 77 = 502 bytes; its directories are not counted. The last two fields are
  // empty, as this catalogue has no companion.
  EXPECT_EQ(OutLines(), (std::vector<std::string>{"WORK\t4\t502\t1200\t\t", "DISK2\t3\t6\t50\t\t",
                                                  "BACKUP\t1\t2147483647\t0\t\t"}));
  EXPECT_EQ(Run({"volumes", "extra"}), 2);
}

TEST_F(CliFindTest, ExportWritesEveryFieldOfEveryEntry) {
  EXPECT_EQ(Run({"export", "--format", "csv", "--volume", "DISK2"}), 0) << err;
  // The volume's row has its free space but no size or date, and the files' rows the other way
  // round. Each row keeps all 18 columns. The location begins with the label, while the directory
  // column is empty for files in the root.
  EXPECT_EQ(out,
            "slot,volume,label,kind,location,directory,name,long_name,size,date,comment,free_kib,uuid,mount_path,"
            "true_size,mtime,host_path,fs_label\r\n"
            "9,2,DISK2,volume,DISK2:,,,,,,,50,,,,,,\r\n"
            "10,2,DISK2,file,DISK2:\\A.TXT,,A.TXT,A.TXT,1,2003-06-30T08:05:00,MONTHLY REPORT,,,,,,,\r\n"
            "11,2,DISK2,file,DISK2:\\AB.TXT,,AB.TXT,AB.TXT,2,2003-06-30T08:05:00,fix x,,,,,,,\r\n"
            "12,2,DISK2,file,DISK2:\\CAF\u00e9.TXT,,CAF\u00e9.TXT,CAF\u00e9.TXT,3,2003-06-30T08:05:00,,,,,,,,\r\n");
  EXPECT_EQ(Run({"export", "--format", "json", "--volume", "WORK"}), 0) << err;
  // WORK and its 7 entries, one object to a line. Index 1 below is therefore slot 2.
  ASSERT_EQ(OutLines().size(), 8u);
  EXPECT_EQ(OutLines()[1],
            "{\"slot\":2,\"volume\":1,\"label\":\"WORK\",\"kind\":\"file\",\"location\":\"WORK:\\\\README.TXT\","
            "\"directory\":\"\",\"name\":\"README.TXT\",\"long_name\":\"README.TXT\",\"size\":120,"
            "\"date\":\"1994-03-07T14:22:10\",\"comment\":\"keep, \\\"quoted\\\"\",\"free_kib\":null,\"uuid\":null,"
            "\"mount_path\":null,\"true_size\":null,\"mtime\":null,\"host_path\":null,\"fs_label\":null}");
  // A missing format, an unknown one and an unknown volume. The first element spells out its type
  // so that the compiler can tell what the list holds; the other two convert to it.
  for (const std::vector<std::string>& words : {std::vector<std::string>{"export"},
                                                {"export", "--format", "xml"},
                                                {"export", "--format", "csv", "--volume", "NOPE"}}) {
    EXPECT_EQ(Run(words), 2) << words.back();
    // Not even the CSV header may appear when the volume is refused.
    EXPECT_EQ(out, "") << words.back();
  }
}

TEST_F(CliFindTest, HelpDescribesEveryCommand) {
  for (const std::string command : {"find", "volumes", "export", "catalog"}) {
    EXPECT_EQ(Run({command, "--help"}), 0) << command;
    // "Usage: vexa " has 12 characters, and the command's own length is added, so the comparison
    // ends right after its name.
    EXPECT_EQ(out.substr(0, 12 + command.size()), "Usage: vexa " + command) << out;
    EXPECT_NE(out.find("--catalog PATH"), std::string::npos) << out;
    EXPECT_EQ(err, "") << command;
  }
}

}  // namespace
}  // namespace vexa
