// The load and save dialogs on the scripted terminal: the data-loss question, the name prompt,
// the not-found box, the creation messages of a first save, and the backup question.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "catalog/file_guard.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "console/frames.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "settings/settings.h"
#include "support/catalog_fixture.h"
#include "support/shell_fixture.h"
#include "support/temp_tree.h"

namespace vexa {
namespace {

using namespace catalog;
namespace fs = std::filesystem;

const std::string kDouble = "\xCD";

std::string Line(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += kDouble;
  return text;
}

// The message box's top line with its caption, and one of its rows (side lines included).
std::string BoxTitle(const std::string& caption) {
  return "\xD5[" + caption + "]" + Line(51 - static_cast<int>(caption.size()) - 2) + "\xB8";
}
std::string BoxRow(const std::string& text) {
  std::string row = text;
  row.resize(51, ' ');
  return "\xB3" + row + "\xB3";
}

class LoadSaveScreen : public support::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    support::ResetCatalogForTest();
  }
  void TearDown() override {
    support::ResetCatalogForTest();
    ShellTest::TearDown();
  }

  // Writes a catalogue of `volumes` one-file volumes as NAME.DAT and NAME.IND in C:\CATALOG.
  void WriteCatalogue(const std::string& name, int volumes) {
    support::ResetCatalogForTest();
    for (int v = 1; v <= volumes; ++v) {
      ASSERT_TRUE(support::AddTestVolume({"V" + std::to_string(v), v, {{"F.TXT", v}}, {}}));
    }
    const CatalogImage image = TakeCatalogImage();
    const Bytes index = EncodeIndexFile(image);
    const Bytes data = EncodeDataFile(image);
    WriteFile("CATALOG/" + name + ".IND", std::string(index.begin(), index.end()));
    WriteFile("CATALOG/" + name + ".DAT", std::string(data.begin(), data.end()));
    support::ResetCatalogForTest();
  }
  // A blank screen and no message box, as the main menu leaves them before a command.
  static void FreshScreen() {
    crt::SetWindow(1, 1, 80, 25);
    crt::SetTextAttribute(0x07);
    crt::ClearWindow();
    console::MessageBoxOpen = false;
  }
  // A row as the terminal showed it when the program last waited for a key.
  std::string Shown(int row, int from, std::size_t length) const {
    return term.Row(row).substr(static_cast<std::size_t>(from - 1), length);
  }
};

// ---- Load -------------------------------------------------------------------------------------

TEST_F(LoadSaveScreen, DataLossQuestionIsAskedForLoadedOrUnsavedData) {
  struct Case {
    bool dataInMemory;
    bool catalogSaved;
    bool asked;
  };
  for (const Case c :
       {Case{true, true, true}, Case{false, false, true}, Case{true, false, true}, Case{false, true, false}}) {
    SCOPED_TRACE(std::string("DataInMemory ") + (c.dataInMemory ? "set" : "clear") + ", CatalogSaved " +
                 (c.catalogSaved ? "set" : "clear"));
    WriteCatalogue("CAT", 2);
    ASSERT_TRUE(support::AddTestVolume({"MINE", 1, {{"KEEP.TXT", 1}}, {}}));
    DataInMemory = c.dataInMemory;
    CatalogSaved = c.catalogSaved;
    FreshScreen();
    if (c.asked) term.Type("xn");  // other keys are ignored
    EXPECT_EQ(LoadCatalog(false), !c.asked);
    EXPECT_TRUE(term.ScriptDone());
    if (c.asked) {
      EXPECT_EQ(Shown(15, 3, 53), BoxTitle("Loading"));
      EXPECT_EQ(Shown(16, 3, 53), BoxRow("Data in memory will be LOST if you load"));
      EXPECT_EQ(Shown(17, 3, 53), BoxRow("  a file from the disk."));
      EXPECT_EQ(Shown(18, 3, 53), BoxRow("Press Y to load file, N to skip load: "));
      EXPECT_TRUE(TextAt(4, 16, std::string(51, ' ')));  // the box's window is cleared after the answer
      EXPECT_EQ(SlotCount, 2);                           // nothing changed
      EXPECT_EQ(DataInMemory, c.dataInMemory);
      EXPECT_EQ(CatalogSaved, c.catalogSaved);
    } else {
      EXPECT_EQ(SlotCount, 4);  // loaded without a question
    }
  }
}

TEST_F(LoadSaveScreen, NamePromptEditsTheNameAndEscapeLoadsNothing) {
  WriteCatalogue("SECOND", 3);
  ASSERT_TRUE(support::AddTestVolume({"MINE", 1, {}, {}}));
  CatalogSaved = true;
  DataInMemory = false;
  FreshScreen();
  term.Type("OTHER{Esc}");
  EXPECT_FALSE(LoadCatalog(true));
  EXPECT_EQ(settings::config.CatalogName, "OTHER");  // what was typed stays
  EXPECT_EQ(SlotCount, 1);
  EXPECT_EQ(Shown(15, 3, 53), BoxTitle("Loading"));
  EXPECT_TRUE(TextAt(3, 16, BoxRow("")));
  EXPECT_TRUE(TextAt(3, 17, BoxRow("  Catalog to Load: [OTHER   ]")));
  EXPECT_FALSE(TextAt(28, 14, " - File Not Found -"));

  FreshScreen();
  term.Type("SECOND{Enter}");
  EXPECT_TRUE(LoadCatalog(true));
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_EQ(settings::config.CatalogName, "SECOND");
  EXPECT_EQ(SlotCount, 6);
  EXPECT_TRUE(DataInMemory);
  EXPECT_TRUE(TextAt(3, 17, BoxRow("  Catalog to Load: [SECOND  ]")));
  EXPECT_TRUE(TextAt(3, 18, BoxRow(" - Loading: SECOND....")));
}

TEST_F(LoadSaveScreen, MissingOrReadOnlyFilesAreNotFound) {
  struct Case {
    const char* what;
    const char* catalogPath;
    const char* removed;   // a file taken away
    const char* readOnly;  // a file made read-only
  };
  const std::vector<Case> cases{{"no catalogue directory", "C:\\NOWHERE", nullptr, nullptr},
                                {"no index file", "C:\\CATALOG", "CAT.IND", nullptr},
                                {"no data file", "C:\\CATALOG", "CAT.DAT", nullptr},
                                {"read-only data file", "C:\\CATALOG", nullptr, "CAT.DAT"},
                                {"read-only index file", "C:\\CATALOG", nullptr, "CAT.IND"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteCatalogue("CAT", 1);
    if (c.removed != nullptr) fs::remove(root + "/CATALOG/" + c.removed);
    if (c.readOnly != nullptr) chmod((root + "/CATALOG/" + c.readOnly).c_str(), 0444);
    settings::config.CatalogPath = c.catalogPath;
    FreshScreen();
    term.Type(" ");
    EXPECT_FALSE(LoadCatalog(false));
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_EQ(Shown(14, 28, 19), " - File Not Found -");
    EXPECT_EQ(Shown(15, 28, 27), "  Press any key to continue");
    EXPECT_EQ(SlotCount, 0);
    EXPECT_FALSE(DataInMemory);
    EXPECT_EQ(dos::PendingIoResult(), 0);
    if (c.readOnly != nullptr) chmod((root + "/CATALOG/" + c.readOnly).c_str(), 0644);
  }
}

// ---- Save ---------------------------------------------------------------------------------------

TEST_F(LoadSaveScreen, FirstSaveShowsTheCreationMessagesAndAsksNothing) {
  struct Case {
    const char* what;
    bool directoryExists;
    bool dataExists;
    const char* caption;
    std::vector<std::string> rows;  // box rows 16..19 at the end
  };
  const std::vector<Case> cases{
      // Four lines and a line end in a four-row box: the first has scrolled out of it.
      {"new directory",
       false,
       false,
       "File Creation",
       {" - Creating New Data Files...", " - Creating New Index Files...", " - Saving catalog....", ""}},
      {"new files",
       true,
       false,
       "File Creation",
       {" - Creating New Data Files...", " - Creating New Index Files...", " - Saving catalog....", ""}},
      {"new index only",
       true,
       true,
       "Index Creation",
       {" - Creating New Index Files...", " - Saving catalog....", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root + "/CATALOG");
    if (c.directoryExists) fs::create_directories(root + "/CATALOG");
    if (c.dataExists) WriteFile("CATALOG/CAT.DAT", "");
    support::ResetCatalogForTest();
    ASSERT_TRUE(support::AddTestVolume({"DISK", 1, {{"A.TXT", 1}}, {}}));
    FreshScreen();
    EXPECT_TRUE(SaveCatalog());
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_TRUE(TextAt(3, 15, BoxTitle(c.caption)));
    for (int r = 0; r < 4; ++r) EXPECT_TRUE(TextAt(3, 16 + r, BoxRow(c.rows[static_cast<std::size_t>(r)])));
    EXPECT_TRUE(CatalogSaved);
    EXPECT_EQ(fs::file_size(root + "/CATALOG/CAT.DAT"), kDataRecordSize);
    EXPECT_EQ(fs::file_size(root + "/CATALOG/CAT.IND"), 2 * kIndexRecordSize);
  }
}

TEST_F(LoadSaveScreen, BackupQuestionLinesStandInOrder) {
  struct Case {
    const char* keys;
    std::vector<std::string> rows;  // box rows 16..18
    bool saved;
  };
  const std::vector<Case> cases{
      {"Y", {" - Make Backups? Y/N Y", " - Backups created OK - Saving catalog....", ""}, true},
      {"n", {" - Make Backups? Y/N n", " - Saving catalog....", ""}, true},
      {"{Esc}", {" - Make Backups? Y/N \x1B", "", ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    fs::remove_all(root + "/CATALOG");
    support::ResetCatalogForTest();
    ASSERT_TRUE(support::AddTestVolume({"DISK", 1, {{"A.TXT", 1}}, {}}));
    ASSERT_TRUE(SaveCatalog());
    ASSERT_TRUE(support::AddTestVolume({"MORE", 1, {}, {}}));
    FreshScreen();
    term.Type(c.keys);
    EXPECT_EQ(SaveCatalog(), c.saved);
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_EQ(Shown(15, 3, 53), BoxTitle("Save Catalog"));
    EXPECT_EQ(Shown(16, 3, 53), BoxRow(" - Make Backups? Y/N "));  // as it stood while the key was awaited
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(TextAt(3, 16 + r, BoxRow(c.rows[static_cast<std::size_t>(r)])));
    EXPECT_EQ(fs::exists(root + "/CATALOG/CAT.DAB"), c.keys[0] == 'Y');
    EXPECT_EQ(fs::file_size(root + "/CATALOG/CAT.DAT"), (c.saved ? 2 : 1) * kDataRecordSize);
  }
}


// ---- Catalogue directories and files as users keep them ------------------------------------------

// The names in a host directory, sorted, with each regular file's bytes; the empty lock file a
// save makes to stay is left out.
std::map<std::string, std::string> DirectoryFiles(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename() == catalog::kLockFileName) continue;
    std::string bytes = "<not a file>";
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    files[entry.path().filename().string()] = bytes;
  }
  return files;
}

// ~/CATALOG kept as a link to a directory on another disk: a save writes there (with backups
// the second time), the link stays a link, and the catalogue loads back from it.
TEST_F(LoadSaveScreen, ACatalogueDirectoryThatIsALinkLoadsAndSaves) {
  support::TempTree elsewhere;
  elsewhere.MakeDir("cats");
  fs::create_directory_symlink(elsewhere.Path("cats"), root + "/CATALOG");
  settings::config.AutoLoad = 'S';
  ASSERT_TRUE(support::AddTestVolume({"LINKED", 1, {{"A.TXT", 1}}, {{"SUB", {{"B.TXT", 2}}}}}));
  FreshScreen();
  EXPECT_TRUE(SaveCatalog());
  EXPECT_TRUE(TextAt(3, 15, BoxTitle("File Creation")));  // the files were new, the directory was not
  EXPECT_TRUE(TextAt(3, 16, BoxRow(" - Creating New Data Files...")));
  const std::string first = elsewhere.ReadFile("cats/CAT.DAT").value_or("");
  EXPECT_EQ(first.size(), 3 * kDataRecordSize);  // 4 slots in 2 pairs and one directory record
  ASSERT_TRUE(support::AddTestVolume({"MORE", 2, {{"C.TXT", 3}}, {}}));
  const CatalogImage saved = TakeCatalogImage();
  FreshScreen();
  term.Type("y");
  EXPECT_TRUE(SaveCatalog());
  EXPECT_TRUE(term.ScriptDone());
  EXPECT_TRUE(TextAt(3, 17, BoxRow(" - Backups created OK - Saving catalog....")));
  EXPECT_TRUE(fs::is_symlink(root + "/CATALOG"));
  const auto files = DirectoryFiles(elsewhere.Path("cats"));
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"CAT.DAB", "CAT.DAT", "CAT.INB", "CAT.IND", "CAT.SRT"}));
  EXPECT_EQ(files.at("CAT.DAB"), first);
  const Bytes data = EncodeDataFile(saved);
  EXPECT_EQ(files.at("CAT.DAT"), std::string(data.begin(), data.end()));

  support::ResetCatalogForTest();
  FreshScreen();
  EXPECT_TRUE(LoadCatalog(false));
  EXPECT_EQ(SlotCount, 6);
  EXPECT_EQ(VolumeCount, 2);
  EXPECT_EQ(EncodeDataFile(TakeCatalogImage()), data);
}

// A catalogue file that is a directory, a fifo or a device is refused, by Load and by Save, in
// the error box before anything is read or written; nothing is left behind, a fifo hangs nothing.
TEST_F(LoadSaveScreen, ACatalogueFileThatIsNoRegularFileIsRefusedAtOnce) {
  struct Case {
    const char* what;
    const char* name;  // the file of CAT that is not a regular file
    std::function<void(const std::string& path)> make;
    bool load;  // Load refuses it (a sort-state file only matters to Save)
  };
  const auto fifo = [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); };
  const auto directory = [](const std::string& path) { fs::create_directory(path); };
  const auto device = [](const std::string& path) { fs::create_symlink("/dev/null", path); };
  const auto dangling = [](const std::string& path) { fs::create_symlink("nowhere", path); };
  const std::vector<Case> cases{
      {"data file is a fifo", "CAT.DAT", fifo, true},
      {"data file is a directory", "CAT.DAT", directory, true},
      {"data file is a device", "CAT.DAT", device, true},
      {"data file is a dangling link", "CAT.DAT", dangling, true},
      {"index file is a fifo", "CAT.IND", fifo, true},
      {"sort-state file is a fifo", "CAT.SRT", fifo, false},
      {"sort-state file is a directory", "CAT.SRT", directory, false},
  };
  settings::config.AutoLoad = 'S';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root + "/CATALOG");
    WriteCatalogue("CAT", 2);
    const std::string path = root + "/CATALOG/" + c.name;
    fs::remove(path);
    c.make(path);
    const auto before = DirectoryFiles(root + "/CATALOG");
    const std::string message = std::string(" - ") + c.name + " is not a regular file";

    if (c.load) {
      FreshScreen();
      term.Type(" ");
      EXPECT_FALSE(LoadCatalog(false));
      EXPECT_TRUE(term.ScriptDone());
      EXPECT_EQ(Shown(14, 28, 51), BoxRow(message).substr(1, 51)) << term.Dump();
      EXPECT_EQ(Shown(15, 28, 27), "  Press any key to continue");
      EXPECT_EQ(SlotCount, 0);
      EXPECT_FALSE(DataInMemory);
    }

    support::ResetCatalogForTest();
    ASSERT_TRUE(support::AddTestVolume({"MINE", 1, {{"KEEP.TXT", 1}}, {}}));
    FreshScreen();
    term.Type(c.load ? " " : "n ");  // a sort-state file is met once the backup question is answered
    EXPECT_FALSE(SaveCatalog());
    EXPECT_TRUE(term.ScriptDone());
    EXPECT_EQ(Shown(14, 28, 51), BoxRow(message).substr(1, 51)) << term.Dump();
    EXPECT_EQ(Shown(15, 28, 27), "  Press any key to continue");
    EXPECT_FALSE(CatalogSaved);
    EXPECT_EQ(DirectoryFiles(root + "/CATALOG"), before);  // nothing written, nothing left behind
    EXPECT_EQ(dos::PendingIoResult(), 0);
    support::ResetCatalogForTest();
  }
}

// On a read-only mount the catalogue still loads (as from a write-protected disk), and a save
// says why it cannot write: the error's text and, under it, that the disk is read-only.
TEST_F(LoadSaveScreen, OnAReadOnlyMountLoadWorksAndSaveNamesTheCause) {
  WriteCatalogue("CAT", 2);
  const auto before = DirectoryFiles(root + "/CATALOG");
  const support::ChildReport report = support::RunInChild(
      [&] { return support::BindReadOnly(root + "/CATALOG"); },
      [&]() -> std::vector<int> {
        std::vector<int> values;
        FreshScreen();
        try {
          values.push_back(LoadCatalog(false) ? 1 : 0);
        } catch (...) {
          return {-9};  // the child must never run on into the rest of the tests
        }
        values.push_back(SlotCount);
        if (!support::AddTestVolume({"NEW", 1, {}, {}})) return {-1};
        FreshScreen();
        term.Type(" ");
        try {
          values.push_back(SaveCatalog() ? 1 : 0);
        } catch (...) {
          return {-9};
        }
        values.push_back(term.ScriptDone() ? 1 : 0);
        values.push_back(Shown(14, 28, 15) == "Drive Not Ready" ? 1 : 0);
        values.push_back(Shown(15, 28, 42) == " - the disk is read-only (write-protected)" ? 1 : 0);
        values.push_back(Shown(16, 28, 27) == "  Press any key to continue" ? 1 : 0);
        values.push_back(CatalogSaved ? 1 : 0);
        values.push_back(dos::PendingIoResult());
        return values;
      });
  if (!report.skipped.empty()) GTEST_SKIP() << report.skipped;
  ASSERT_FALSE(report.failed);
  // loaded, 4 slots; then the save: failed, one key, the three rows, unsaved, nothing pending
  EXPECT_EQ(report.values, (std::vector<int>{1, 4, 0, 1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(DirectoryFiles(root + "/CATALOG"), before);
}

}  // namespace
}  // namespace vexa
