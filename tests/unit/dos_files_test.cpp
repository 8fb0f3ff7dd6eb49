// Record files: whole records in and out, reading past the end, read-only files (root too),
// erase and rename, links, the pending-code rule, and read-only and full file systems.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/temp_tree.h"

namespace vexa::dos {
namespace {

using support::TempTree;

// Maps drives C: and D: onto two directories of a temporary tree, works on them through the DOS
// file calls, and then checks the host files directly. A call reports failure by its return value
// and also leaves a code pending. The first code stays until TakeIoResult fetches it, so a test
// must take the expected code before it provokes the next failure. Tests that need a special file
// system mount it in a child process, which sends its findings back as a list of integers.
class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.MakeDir("c/SUB");
    tree.MakeDir("d");
    // {T} is the tree's root. The second argument makes C: current, so a bare name such as
    // DATA.DAT lands in c.
    host = std::make_unique<ScopedHost>(tree.Options("C={T}/c;D={T}/d", "{T}/c"));
  }
  static std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

  // Declared before host and so destroyed after it: the drive mapping goes away while its
  // directories still exist.
  TempTree tree;
  std::unique_ptr<ScopedHost> host;
};

TEST_F(DosFiles, RecordsGoOutAndComeBackWhole) {
  RecordFile file;
  Assign(file, "DATA.DAT");
  ASSERT_TRUE(Rewrite(file, 4));
  for (const char* record : {"AAAA", "BBBB", "CCCC"}) EXPECT_TRUE(WriteRecord(file, Bytes(record)));
  EXPECT_TRUE(Close(file));
  EXPECT_EQ(tree.ReadFile("c/DATA.DAT"), "AAAABBBBCCCC");

  ASSERT_TRUE(Reset(file, 4));
  // Sizes count records, not bytes: 12 bytes in records of 4 give 3.
  EXPECT_EQ(FileSize(file), 3);
  std::array<std::uint8_t, 4> record{};
  std::string read;
  while (!Eof(file)) {
    ASSERT_TRUE(ReadRecord(file, record));
    read.append(record.begin(), record.end());
  }
  EXPECT_EQ(read, "AAAABBBBCCCC");
  EXPECT_FALSE(ReadRecord(file, record));  // past the end
  // Taking the code also clears it; left pending, it would hide the result of the SHORT.DAT part.
  EXPECT_EQ(TakeIoResult(), kDiskReadError);
  Close(file);

  tree.WriteFile("c/SHORT.DAT", "0123456789");  // two records and a piece
  Assign(file, "SHORT.DAT");
  ASSERT_TRUE(Reset(file, 4));
  EXPECT_EQ(FileSize(file), 2);
  EXPECT_TRUE(ReadRecord(file, record));
  EXPECT_TRUE(ReadRecord(file, record));
  // Ten bytes hold two whole records, and the two bytes left over count as a read error, not as a
  // short record.
  EXPECT_FALSE(ReadRecord(file, record));
  EXPECT_EQ(TakeIoResult(), kDiskReadError);
}

TEST_F(DosFiles, AFileWithoutWriteBitsIsReadOnlyForEveryone) {
  // The host lets root write in spite of mode 0444, so the refusals must come from looking at the
  // mode bits, not from a failed open.
  tree.WriteFile("c/LOCKED.DAT", "keep", 0444);
  RecordFile file;
  Assign(file, "LOCKED.DAT");
  EXPECT_FALSE(Reset(file, 1));  // open existing asks for read and write access
  EXPECT_EQ(TakeIoResult(), kAccessDenied);
  EXPECT_FALSE(Rewrite(file, 1));
  EXPECT_EQ(TakeIoResult(), kAccessDenied);
  // On the host, removing a file depends on the directory's permissions, so Erase has to check the
  // file's own bits as well.
  EXPECT_FALSE(Erase(file));
  EXPECT_EQ(TakeIoResult(), kAccessDenied);
  EXPECT_EQ(tree.ReadFile("c/LOCKED.DAT"), "keep");
  TextFile text;
  AssignText(text, "LOCKED.DAT");
  EXPECT_TRUE(ResetText(text));  // reading a text file asks for reading only
  std::string line;
  EXPECT_TRUE(ReadLine(text, line));
  EXPECT_EQ(line, "keep");
}

TEST_F(DosFiles, TheFirstFailureStaysPendingUntilTaken) {
  RecordFile file;
  Assign(file, "MISSING.DAT");
  Reset(file, 1);
  Assign(file, "NODIR\\MISSING.DAT");
  // This open and the read below fail as well, but neither may replace the code left by the first
  // Reset.
  Reset(file, 1);
  std::array<std::uint8_t, 1> record{};
  ReadRecord(file, record);
  // Looks at the code without clearing it, so the take that follows still finds it and the second
  // take gives 0.
  EXPECT_EQ(PendingIoResult(), kFileNotFound);
  EXPECT_EQ(TakeIoResult(), kFileNotFound);
  EXPECT_EQ(TakeIoResult(), 0);
  EXPECT_FALSE(ReadRecord(file, record));
  EXPECT_EQ(TakeIoResult(), kFileNotOpen);
  EXPECT_FALSE(Close(file));
  EXPECT_EQ(TakeIoResult(), kFileNotOpen);
}

TEST_F(DosFiles, EraseAndRenameKeepToDosRules) {
  tree.WriteFile("c/OLD.DAT", "old");
  tree.WriteFile("c/OTHER.DAT", "other");
  tree.WriteFile("c/TARGET.DAT", "target");
  tree.Symlink("TARGET.DAT", "c/LINK.DAT");
  RecordFile file;
  Assign(file, "OLD.DAT");
  EXPECT_FALSE(Rename(file, "OTHER.DAT"));  // DOS never renames over a file
  EXPECT_EQ(TakeIoResult(), kAccessDenied);
  // Both directories sit in one host tree, where a rename could work; the differing drive letters
  // decide.
  EXPECT_FALSE(Rename(file, "D:\\OLD.DAT"));
  EXPECT_EQ(TakeIoResult(), kNotSameDevice);
  EXPECT_TRUE(Rename(file, "SUB\\NEW.DAT"));
  // The variable follows its file to the new name, so the later RenameReplacing and Erase act on
  // the moved file.
  EXPECT_EQ(file.name, "SUB\\NEW.DAT");
  EXPECT_EQ(tree.ReadFile("c/SUB/NEW.DAT"), "old");
  EXPECT_FALSE(tree.Exists("c/OLD.DAT"));
  EXPECT_TRUE(RenameReplacing(file, "OTHER.DAT"));  // one step: OTHER.DAT is never missing
  EXPECT_EQ(tree.ReadFile("c/OTHER.DAT"), "old");
  // After the replacing rename the variable names OTHER.DAT, so that file goes and a second Erase
  // finds nothing.
  EXPECT_TRUE(Erase(file));
  EXPECT_FALSE(tree.Exists("c/OTHER.DAT"));
  EXPECT_FALSE(Erase(file));
  EXPECT_EQ(TakeIoResult(), kFileNotFound);
  Assign(file, "LINK.DAT");
  EXPECT_TRUE(Erase(file));  // the link goes, not what it points at
  EXPECT_EQ(tree.ReadFile("c/TARGET.DAT"), "target");
  tree.WriteFile("c/LOCKED.DAT", "locked", 0444);
  Assign(file, "TARGET.DAT");
  EXPECT_FALSE(RenameReplacing(file, "LOCKED.DAT"));
  EXPECT_EQ(TakeIoResult(), kAccessDenied);
  EXPECT_EQ(tree.ReadFile("c/LOCKED.DAT"), "locked");
}

TEST_F(DosFiles, CreatingWithoutFollowingLinksRefusesALinkOfThatName) {
  tree.WriteFile("c/precious.txt", "precious");
  tree.Symlink("precious.txt", "c/zyxwkzjq.q9z");
  RecordFile file;
  Assign(file, "zyxwkzjq.q9z");
  // An ordinary create would go through the link and empty precious.txt.
  EXPECT_FALSE(Rewrite(file, 1, LinkPolicy::NoFollow));
  EXPECT_EQ(TakeIoResult(), kAccessDenied);
  EXPECT_EQ(tree.ReadFile("c/precious.txt"), "precious");
  // The same policy must still create a file where no link is in the way.
  Assign(file, "scratch.tmp");
  EXPECT_TRUE(Rewrite(file, 1, LinkPolicy::NoFollow));
  EXPECT_TRUE(Close(file));
  EXPECT_TRUE(Erase(file));
  EXPECT_EQ(TakeIoResult(), 0);
}

// Create-new never opens what is there: a file of the name in any case, a hard link, a link,
// all give 80 and keep their bytes. What it made is erased; a file put in its place is not.
TEST_F(DosFiles, CreatingNewTouchesNoEntryOfThatNameAndErasesOnlyWhatItMade) {
  namespace fs = std::filesystem;
  tree.WriteFile("elsewhere.txt", "precious");
  tree.WriteFile("c/Taken.Dat", "mine");
  fs::create_hard_link(tree.Path("elsewhere.txt"), tree.Path("c/HARD.DAT"));
  tree.Symlink("../elsewhere.txt", "c/soft.dat");
  // The link's target does not exist; a create that followed the link would make it, which the
  // Exists check below would show.
  tree.Symlink("../made-through-link", "c/DANGLE.DAT");
  RecordFile file;
  // The spellings differ in case from the names on disk, so a case-sensitive look-up would miss
  // the entry and create a second file beside it.
  for (const char* name : {"TAKEN.DAT", "taken.dat", "HARD.DAT", "SOFT.DAT", "dangle.dat"}) {
    SCOPED_TRACE(name);
    Assign(file, name);
    EXPECT_FALSE(RewriteNew(file, 1));
    EXPECT_EQ(TakeIoResult(), kFileExists);
  }
  EXPECT_EQ(tree.ReadFile("c/Taken.Dat"), "mine");
  EXPECT_EQ(tree.ReadFile("elsewhere.txt"), "precious");
  // Still two names for one file: HARD.DAT was neither removed nor swapped for a new file.
  EXPECT_EQ(fs::hard_link_count(tree.Path("elsewhere.txt")), 2u);
  EXPECT_FALSE(tree.Exists("made-through-link"));

  Assign(file, "fresh.dat");
  ASSERT_TRUE(RewriteNew(file, 1));
  EXPECT_TRUE(WriteRecord(file, Bytes("x")));
  EXPECT_TRUE(Close(file));
  EXPECT_EQ(tree.ReadFile("c/FRESH.DAT"), "x");
  EXPECT_TRUE(Erase(file));
  EXPECT_FALSE(tree.Exists("c/FRESH.DAT"));

  // The name changed hands between making the file and erasing it: the new file stays.
  Assign(file, "again.dat");
  ASSERT_TRUE(RewriteNew(file, 1));
  EXPECT_TRUE(Close(file));
  tree.WriteFile("put-in-place", "someone else's");  // made while ours lives: another inode
  // The host's rename replaces its target, so AGAIN.DAT is now the second file while the variable
  // still stands for the first.
  fs::rename(tree.Path("put-in-place"), tree.Path("c/AGAIN.DAT"));
  EXPECT_FALSE(Erase(file));
  EXPECT_EQ(TakeIoResult(), kAccessDenied);
  EXPECT_EQ(tree.ReadFile("c/AGAIN.DAT"), "someone else's");
  // A variable assigned again erases by name, as before.
  Assign(file, "again.dat");
  EXPECT_TRUE(Erase(file));
  EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(DosFiles, AFullDiskIsReportedAtTheRecordThatDidNotFit) {
  const support::ChildReport report = support::RunInChild(
      [&] { return support::MountTmpfs(tree.Path("c"), "size=16k"); },
      [&] {
        // Made inside the child once the tmpfs is mounted on c, so this mapping leads to the small
        // file system.
        ScopedHost child(tree.Options("C={T}/c", "{T}/c"));
        RecordFile file;
        Assign(file, "BIG.DAT");
        Rewrite(file, 3000);
        const std::vector<std::uint8_t> record(3000, 'x');
        // With 4 KiB pages, 16k has room for five records (15000 of 16384 bytes) and the sixth
        // fails. The limit of 100 ends the loop if no write ever fails.
        int written = 0;
        while (written < 100 && WriteRecord(file, record)) ++written;
        // Taken before Close, so the write error is kept apart from anything the later calls leave
        // pending.
        const int code = TakeIoResult();
        Close(file);
        Reset(file, 3000);
        // Values in braces are evaluated left to right, so the last one also covers a failure in
        // FileSize.
        return std::vector<int>{code, written, FileSize(file), TakeIoResult()};
      });
  // A child that could not set up its file system gives a reason here, and the test is skipped
  // instead of failing.
  if (!report.skipped.empty()) GTEST_SKIP() << report.skipped;
  ASSERT_FALSE(report.failed);
  ASSERT_EQ(report.values.size(), 4u);
  EXPECT_EQ(report.values[0], kDiskWriteError);
  EXPECT_GT(report.values[1], 0);
  EXPECT_LT(report.values[1], 100);
  EXPECT_EQ(report.values[2], report.values[1]);  // every record taken as written is there
  EXPECT_EQ(report.values[3], 0);
}

TEST_F(DosFiles, AReadOnlyFileSystemRefusesEveryChange) {
  // Written before the child binds c read-only; afterwards it could not be created there.
  tree.WriteFile("c/HERE.DAT", "here");
  const support::ChildReport report = support::RunInChild(
      [&] { return support::BindReadOnly(tree.Path("c")); },
      [&] {
        ScopedHost child(tree.Options("C={T}/c", "{T}/c"));
        // Filled in call order: three codes for create, make directory and erase, then a success
        // flag and a code each for open, read and write.
        std::vector<int> codes;
        RecordFile file;
        Assign(file, "NEW.DAT");
        Rewrite(file, 1);
        codes.push_back(TakeIoResult());
        MakeDirectory("NEWDIR");
        codes.push_back(TakeIoResult());
        Assign(file, "HERE.DAT");
        Erase(file);
        codes.push_back(TakeIoResult());
        // Opening for reading and writing works, as on a write-protected disk; the write fails.
        codes.push_back(Reset(file, 4) ? 1 : 0);
        codes.push_back(TakeIoResult());
        std::array<std::uint8_t, 4> record{};
        codes.push_back(ReadRecord(file, record) && record == std::array<std::uint8_t, 4>{'h', 'e', 'r', 'e'} ? 1 : 0);
        codes.push_back(TakeIoResult());
        codes.push_back(WriteRecord(file, Bytes("HERE")) ? 1 : 0);
        codes.push_back(TakeIoResult());
        Close(file);
        return codes;
      });
  if (!report.skipped.empty()) GTEST_SKIP() << report.skipped;
  ASSERT_FALSE(report.failed);
  EXPECT_EQ(report.values,
            (std::vector<int>{kWriteProtected, kWriteProtected, kWriteProtected, 1, 0, 1, 0, 0, kWriteProtected}));
  // Checked from the parent as well: the refused erase and write left the bytes as they were.
  EXPECT_EQ(tree.ReadFile("c/HERE.DAT"), "here");
}

}  // namespace
}  // namespace vexa::dos
