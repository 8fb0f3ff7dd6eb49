// The drive map, the start-up drive and directory, per-drive current directories, DOS paths
// (drive-relative, "." and "..", long) resolved through short names, and their error codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/temp_tree.h"

namespace vexa::dos {
namespace {

using support::TempTree;

class DosPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.MakeDir("c/SRC/LIB");
    tree.MakeDir("c/My Documents");
    tree.WriteFile("c/Read Me.txt", "spaced");
    tree.WriteFile("c/readme.TXT", "plain");
    tree.MakeDir("d/DOCS");
  }
  void Start(std::string_view map = "C={T}/c;D={T}/d;F={T}/missing", std::string_view cwd = "{T}/c") {
    host.reset();
    host = std::make_unique<ScopedHost>(tree.Options(map, cwd));
  }
  // The code a failed operation left, taken.
  static int Code() { return TakeIoResult(); }

  TempTree tree;
  std::unique_ptr<ScopedHost> host;
};

std::string Content(std::string_view name) {
  TextFile file;
  AssignText(file, name);
  if (!ResetText(file)) return "<" + std::to_string(TakeIoResult()) + ">";
  std::string line;
  ReadLine(file, line);
  CloseText(file);
  return line;
}

TEST(DosDriveMap, EntriesOfTheMapText) {
  struct Case {
    std::string text;
    std::string expected;  // letter:root or letter:@ per mapped drive
  };
  const std::vector<Case> cases = {
      {"A=/media/cdrom;B=@media;C=~/vexa", "A:/media/cdrom B:@ C:/home/u/vexa"},
      {" c = rel/dir ; d=/ ", "C:/work/rel/dir D:/"},
      {"C=/a;C=/b;E=/x/", "C:/b E:/x"},
      {"1=/x;CC=/y;D=;=/z;novalue;G=~", "G:/home/u"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DriveMap map = ParseDriveMap(c.text, "/home/u", "/work");
    std::string got;
    for (int drive = 0; drive < kDriveLetters; ++drive) {
      const DriveMapping& mapping = map[static_cast<std::size_t>(drive)];
      if (!mapping.mapped) continue;
      got += (got.empty() ? "" : " ") + std::string(1, static_cast<char>('A' + drive)) + ":" +
             (mapping.media ? std::string("@") : mapping.root);
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(DosPaths, DefaultMapHasTheCdromOnlyWhenItExists) {
  for (const bool cdrom : {false, true}) {
    SCOPED_TRACE(cdrom ? "with a CD-ROM directory" : "without");
    if (cdrom) tree.MakeDir("no-cdrom");
    HostOptions options = tree.Options("", "{T}/home");
    options.driveMap.reset();
    const Host made(options);
    EXPECT_EQ(made.Drives()[0].mapped, cdrom);
    EXPECT_TRUE(made.Drives()[1].media);
    EXPECT_EQ(made.Drives()[2].root, tree.Path("home"));
    EXPECT_EQ(made.Drives()[3].root, "/");
    EXPECT_EQ(made.DriveCount(), 4);
  }
}

TEST_F(DosPaths, StartupDriveIsTheLongestRootHoldingTheDirectory) {
  tree.Symlink(tree.Path("c/My Documents"), "docs-link");
  struct Case {
    std::string map;
    std::string cwd;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"C={T}/c;E={T}/c/SRC", "{T}/c/SRC/LIB", "E:\\LIB"},
      {"E={T}/c/SRC;C={T}/c", "{T}/c/SRC", "E:\\"},
      {"C={T}/c", "{T}/c/My Documents", "C:\\MYDOCU~1"},
      {"C={T}/c", "{T}/docs-link", "C:\\MYDOCU~1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map + " from " + c.cwd);
    Start(c.map, c.cwd);
    EXPECT_EQ(CurrentDirectory(0), c.expected);
  }
}

TEST_F(DosPaths, AStartupDirectoryUnderNoRootBecomesTheNextFreeDrive) {
  tree.MakeDir("elsewhere/SUB");
  const std::string elsewhere = std::filesystem::canonical(tree.Path("elsewhere")).string();
  struct Case {
    std::string map;
    char drive;  // the start-up drive; the drives before it keep their roots
    int count;   // the number of logical drives after the start-up directory took its letter
  };
  const std::vector<Case> cases = {
      {"B={T}/d;C={T}/c", 'D', 4},
      {"B=@media;D={T}/d;C={T}/c", 'E', 5},
      {"C={T}/missing", 'D', 4},           // a root that is not ready covers nothing
      {"C={T}/c;Z={T}/d", 'D', 26},        // Z taken: the first free letter from C on
      {"A={T}/d;B={T}/d;Z={T}/c", 'C', 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    Start(c.map, "{T}/elsewhere");
    EXPECT_EQ(CurrentDirectory(0), std::string(1, c.drive) + ":\\");
    EXPECT_EQ(LogicalDriveCount(), c.count);
    const DriveMapping& mapping = host->host().Drives()[static_cast<std::size_t>(c.drive - 'A')];
    EXPECT_TRUE(mapping.mapped);
    EXPECT_EQ(mapping.root, elsewhere);
    EXPECT_TRUE(ChangeDirectory("SUB"));
    EXPECT_TRUE(ChangeDirectory("..\\.."));  // the start-up directory is the drive's root
    EXPECT_EQ(CurrentDirectory(0), std::string(1, c.drive) + ":\\");
  }
  // A plain name is created in the start-up directory, and the other drives are unchanged.
  Start("B={T}/d;C={T}/c", "{T}/elsewhere");
  TextFile list;
  AssignText(list, "LIST.TXT");
  ASSERT_TRUE(RewriteText(list));
  WriteLine(list, "here");
  CloseText(list);
  EXPECT_EQ(tree.ReadFile("elsewhere/LIST.TXT"), "here\r\n");
  EXPECT_FALSE(tree.Exists("c/LIST.TXT"));
  EXPECT_EQ(host->host().Drives()[2].root, tree.Path("c"));
  EXPECT_EQ(Code(), 0);
  // A directory some root covers takes no new letter.
  Start("B={T}/d;C={T}/c", "{T}/c/SRC");
  EXPECT_EQ(CurrentDirectory(0), "C:\\SRC");
  EXPECT_EQ(LogicalDriveCount(), 3);
}

TEST_F(DosPaths, EachDriveKeepsItsOwnDirectoryAndDriveRelativePathsUseIt) {
  Start();
  ASSERT_TRUE(ChangeDirectory("C:\\SRC"));
  ASSERT_TRUE(ChangeDirectory("D:\\DOCS"));
  EXPECT_EQ(CurrentDisk(), 3);
  EXPECT_EQ(CurrentDirectory(0), "D:\\DOCS");
  EXPECT_EQ(CurrentDirectory(3), "C:\\SRC");
  ASSERT_TRUE(ChangeDirectory("C:LIB"));  // relative to C's own directory, and C becomes current
  EXPECT_EQ(CurrentDisk(), 2);
  EXPECT_EQ(CurrentDirectory(0), "C:\\SRC\\LIB");
  EXPECT_EQ(CurrentDirectory(4), "D:\\DOCS");
  TextFile note;
  AssignText(note, "D:NOTE.TXT");
  ASSERT_TRUE(RewriteText(note));
  WriteLine(note, "x");
  CloseText(note);
  EXPECT_EQ(tree.ReadFile("d/DOCS/NOTE.TXT"), "x\r\n");
  EXPECT_FALSE(ChangeDirectory("B:"));  // not mapped
  EXPECT_EQ(Code(), kInvalidDrive);
  ChangeDirectory("D:");
  EXPECT_EQ(CurrentDirectory(0), "D:\\DOCS");  // the drive alone keeps its directory
  EXPECT_EQ(Code(), 0);
}

TEST_F(DosPaths, DotsAreResolvedAndNeverLeaveTheRoot) {
  Start();
  struct Case {
    std::string path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"C:\\..\\..\\SRC", "C:\\SRC"}, {"..", "C:\\"},           {"LIB\\.\\..\\LIB", "C:\\SRC\\LIB"},
      {"\\", "C:\\"},                {"/src/lib/", "C:\\SRC\\LIB"}, {"C:\\SRC\\LIB\\..\\..\\..", "C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ChangeDirectory("C:\\SRC");
    EXPECT_TRUE(ChangeDirectory(c.path));
    EXPECT_EQ(CurrentDirectory(0), c.expected);
    EXPECT_EQ(Code(), 0);
  }
}

TEST_F(DosPaths, UnmappedAndMissingDrivesNeverFallBackToAnotherDrive) {
  Start();
  EXPECT_EQ(SelectDisk(7), 6);  // H: is not mapped; F is the highest letter
  EXPECT_EQ(Code(), kInvalidDrive);
  EXPECT_EQ(CurrentDisk(), 7);
  EXPECT_EQ(CurrentDirectory(0), "H:\\");
  EXPECT_EQ(Code(), kInvalidDrive);
  RecordFile file;
  Assign(file, "LIST.DAT");
  EXPECT_FALSE(Rewrite(file, 10));
  EXPECT_EQ(Code(), kInvalidDrive);
  EXPECT_FALSE(tree.Exists("c/LIST.DAT"));
  SelectDisk(40);  // no such letter: stays on H
  EXPECT_EQ(Code(), kInvalidDrive);
  EXPECT_EQ(CurrentDisk(), 7);
  EXPECT_FALSE(ChangeDirectory("F:\\"));  // mapped, but its directory does not exist
  EXPECT_EQ(Code(), kDriveNotReady);
  EXPECT_EQ(DiskFree(6), -1);
  EXPECT_EQ(DiskFree(8), -1);
  EXPECT_GT(DiskFree(3), 0);
}

struct ResolutionCase {
  std::string what;
  std::function<void()> run;
  int code;
};

// Opens, creations, directory changes and directory making that fail, each with its code.
std::vector<ResolutionCase> FailingResolutions() {
  auto openExisting = [](std::string name) {
    return [name] {
      RecordFile file;
      Assign(file, name);
      Reset(file, 1);
    };
  };
  auto create = [](std::string name) {
    return [name] {
      RecordFile file;
      Assign(file, name);
      Rewrite(file, 1);
    };
  };
  return {
      {"open a missing file", openExisting("NOPE.DAT"), kFileNotFound},
      {"open in a missing directory", openExisting("NODIR\\X.DAT"), kPathNotFound},
      {"open a directory", openExisting("SRC"), kAccessDenied},
      {"create in a missing directory", create("NODIR\\X.DAT"), kPathNotFound},
      {"create a name DOS cannot hold", create("BAD*NAME"), kPathNotFound},
      {"enter a missing directory", [] { ChangeDirectory("NODIR"); }, kPathNotFound},
      {"enter a file", [] { ChangeDirectory("README~1.TXT"); }, kPathNotFound},
      {"enter a dangling link", [] { ChangeDirectory("LINKDIR"); }, kPathNotFound},
      {"enter an empty path", [] { ChangeDirectory(""); }, kPathNotFound},
      {"make a directory under a missing one", [] { MakeDirectory("NODIR\\SUB"); }, kPathNotFound},
      {"make a directory that exists", [] { MakeDirectory("SRC"); }, kAccessDenied},
  };
}

TEST_F(DosPaths, MissingFilesAndMissingDirectoriesHaveTheirOwnCodes) {
  Start();
  tree.Symlink(tree.Path("c/NOWHERE"), "c/linkdir");
  for (const ResolutionCase& c : FailingResolutions()) {
    SCOPED_TRACE(c.what);
    c.run();
    EXPECT_EQ(Code(), c.code);
  }
  EXPECT_EQ(CurrentDirectory(0), "C:\\");
}

// The open descriptors of this process.
std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                std::filesystem::directory_iterator{}));
}

// Names resolve through a held directory exactly as through a walk from the root: the same
// files, the same failures, each directory its own; a search begun there goes on after the hold
// ends, and nothing of the hold stays open.
TEST_F(DosPaths, AHeldDirectoryResolvesNamesAsAWalkDoes) {
  Start();
  tree.Symlink(tree.Path("c/NOWHERE"), "c/linkdir");
  tree.WriteFile("c/SRC/main.c", "int main;");
  tree.WriteFile("c/SRC/LIB/main.c", "lib");
  const std::size_t before = OpenDescriptors();
  SearchRec search;
  {
    DirectoryHold hold;
    for (const ResolutionCase& c : FailingResolutions()) {
      SCOPED_TRACE(c.what);
      c.run();
      EXPECT_EQ(Code(), c.code);
    }
    EXPECT_EQ(Content("README~1.TXT"), "spaced");
    ASSERT_TRUE(ChangeDirectory("C:\\SRC"));
    EXPECT_EQ(Content("MAIN.C"), "int main;");
    EXPECT_EQ(Content("C:\\SRC\\MAIN.C"), "int main;");  // the same directory by its whole path
    ASSERT_TRUE(ChangeDirectory("LIB"));
    EXPECT_EQ(Content("MAIN.C"), "lib");
    EXPECT_EQ(Content("..\\MAIN.C"), "int main;");
    tree.WriteFile("c/SRC/LIB/late.txt", "arrived");
    tree.SetModifiedTime("c/SRC/LIB", 1000000000);
    EXPECT_EQ(Content("LATE.TXT"), "arrived");  // the held directory's names read afresh
    ASSERT_EQ(FindFirst("*.C", kArchive, search), 0);
  }
  EXPECT_EQ(search.name, "MAIN.C");
  EXPECT_EQ(FindNext(search), kNoMoreFiles);
  search = SearchRec{};
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(Code(), 0);
}

// A directory kept as a symbolic link to another disk (a catalogue directory, say) is entered
// and used like any other when a path names it; the directory search still never lists it.
TEST_F(DosPaths, ALinkToADirectoryIsEnteredWhenNamedAndNeverListed) {
  tree.MakeDir("other disk/cats");
  tree.WriteFile("other disk/cats/old.dat", "kept there");
  tree.Symlink(tree.Path("other disk/cats"), "c/CATALOG");
  tree.Symlink(tree.Path("other disk"), "c/SRC/up");
  Start();
  ASSERT_TRUE(ChangeDirectory("C:\\CATALOG"));
  EXPECT_EQ(CurrentDirectory(0), "C:\\CATALOG");
  EXPECT_EQ(Content("OLD.DAT"), "kept there");
  RecordFile file;
  Assign(file, "NEW.DAT");
  ASSERT_TRUE(Rewrite(file, 2));
  EXPECT_TRUE(WriteRecord(file, std::vector<std::uint8_t>{'o', 'k'}));
  EXPECT_TRUE(Close(file));
  EXPECT_EQ(tree.ReadFile("other disk/cats/NEW.DAT"), "ok");
  ASSERT_TRUE(ChangeDirectory("\\SRC\\UP\\CATS"));  // through a link part-way along the path
  EXPECT_EQ(Content("NEW.DAT"), "ok");
  EXPECT_EQ(Code(), 0);

  ASSERT_TRUE(ChangeDirectory("\\"));
  SearchRec found;
  std::vector<std::string> names;
  for (int code = FindFirst("*.*", kAnyFile, found); code == 0; code = FindNext(found)) names.push_back(found.name);
  EXPECT_EQ(std::find(names.begin(), names.end(), "CATALOG"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "SRC"), names.end());
}

TEST_F(DosPaths, ShortNamesResolveBackAndNewNamesAreUpperCase) {
  Start();
  EXPECT_EQ(Content("README~1.TXT"), "spaced");
  EXPECT_EQ(Content("readme.txt"), "plain");
  EXPECT_EQ(Content("C:\\README.TXT"), "plain");
  ASSERT_TRUE(ChangeDirectory("mydocu~1"));
  EXPECT_EQ(CurrentDirectory(0), "C:\\MYDOCU~1");
  EXPECT_FALSE(MakeDirectory("\\new dir"));  // not a DOS name
  EXPECT_EQ(Code(), kPathNotFound);
  EXPECT_TRUE(MakeDirectory("\\newdir"));
  EXPECT_TRUE(tree.Exists("c/NEWDIR"));
  TextFile file;
  AssignText(file, "Report.Text");
  ASSERT_TRUE(RewriteText(file));
  CloseText(file);
  EXPECT_TRUE(tree.Exists("c/My Documents/REPORT.TEX"));
}

TEST_F(DosPaths, ANameMadeOnTheHostIsSeenOnceTheDirectoryChanges) {
  Start();
  EXPECT_EQ(Content("LATE.TXT"), "<2>");
  tree.WriteFile("c/late.txt", "arrived");
  tree.SetModifiedTime("c", 1000000000);  // a changed directory mtime, whatever the clock's grain
  EXPECT_EQ(Content("LATE.TXT"), "arrived");
}

TEST_F(DosPaths, LongPathsAreEnteredWhole) {
  std::string relative = "c";
  std::string dosPath = "C:";
  for (const char letter : std::string("ABCDEFGHI")) {
    relative += "/" + std::string(8, letter);
    dosPath += "\\" + std::string(8, letter);
  }
  tree.MakeDir(relative);
  Start();
  ASSERT_GT(dosPath.size(), 64u);
  ASSERT_TRUE(ChangeDirectory(dosPath));
  EXPECT_EQ(CurrentDirectory(0), dosPath);
  RecordFile file;
  Assign(file, "DEEP.DAT");
  EXPECT_TRUE(Rewrite(file, 4));
  Close(file);
  EXPECT_TRUE(tree.Exists(relative + "/DEEP.DAT"));
}

// Directories whose host paths pass PATH_MAX (twenty nested 250-character names) are entered,
// searched, left again with "..", and given back as their DOS path, like any other.
TEST_F(DosPaths, HostPathsPastPathMaxAreEnteredAndSearched) {
  std::vector<std::string> names;
  std::string dosPath = "C:\\SRC";
  for (char letter = 'a'; letter < 'a' + 20; ++letter) {
    names.push_back(std::string(250, letter));
    dosPath += "\\" + std::string(6, static_cast<char>(letter - 'a' + 'A')) + "~1";
  }
  tree.MakeNestedDirs("c/SRC", names, "in.txt", "deep");
  Start();
  ASSERT_GT(tree.Path("c/SRC").size() + 20 * 251, static_cast<std::size_t>(PATH_MAX));
  ASSERT_TRUE(ChangeDirectory(dosPath)) << Code();
  EXPECT_EQ(CurrentDirectory(0), dosPath);
  SearchRec search;
  ASSERT_EQ(FindFirst("*.*", 0, search), 0);
  EXPECT_EQ(search.name, "IN.TXT");
  EXPECT_EQ(search.size, 4);
  EXPECT_EQ(FindNext(search), kNoMoreFiles);
  ASSERT_TRUE(ChangeDirectory(".."));
  EXPECT_EQ(CurrentDirectory(0), dosPath.substr(0, dosPath.size() - 9));
  ASSERT_TRUE(ChangeDirectory("C:\\"));
  EXPECT_EQ(FindFirst(dosPath + "\\IN.TXT", 0, search), 0) << "searched by its whole DOS path";
  EXPECT_EQ(Code(), 0);
}

}  // namespace
}  // namespace vexa::dos
