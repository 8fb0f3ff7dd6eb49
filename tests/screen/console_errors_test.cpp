// Error reporting in the error box: I/O error texts, the heap-error and full-catalogue
// messages with the keys they take, and the screen given back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalog/record_heap.h"
#include "console/errors.h"
#include "platform/console.h"
#include "platform/dos_drives.h"
#include "platform/dos_host.h"
#include "support/screen_test.h"
#include "support/temp_tree.h"

namespace vexa {
namespace {

using namespace console;

// Runs the error box and the disk probe against a scripted terminal and, for disk tests, a
// temporary directory serving as drive C. Tests that open the box queue their keys first, because
// the call returns only after taking them. The box is gone by then, so its text is read from the
// terminal's last picture, while crt::Cells() is compared with the image saved in SetUp. I/O codes
// pass through one pending result: PendingIoResult looks at it and TakeIoResult also clears it.
class ConsoleErrors : public support::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    crt::WriteText("the screen under the box");
    before = crt::Cells();
  }

  // Row r of the error box's interior (columns 28-78) as the terminal last showed it.
  std::string ShownBoxRow(int r) const { return term.Row(13 + r).substr(27, 51); }

  // Closing the box gives back the cells but not the caller's window: it leaves the one that
  // starts at column 2, row 6.
  void ExpectScreenBack() const {
    EXPECT_EQ(crt::Cells(), before) << Dump();
    EXPECT_EQ(crt::CurrentWindow().left, 2);
    EXPECT_EQ(crt::CurrentWindow().top, 6);
  }

  // The interior is 51 columns wide. Padding to that width makes a comparison cover the blanks
  // after the text too, so leftovers of a longer line would show.
  static std::string Padded(std::string text) {
    text.resize(51, ' ');
    return text;
  }

  // Tests that attach the terminal again have to write the same line once more before they can
  // compare with this image.
  platform::ScreenImage before{};
};

// A temporary tree whose directory c is drive C and current, for the tests that reach the disk.
class ConsoleDiskErrors : public ConsoleErrors {
 protected:
  // The directory has to exist before the host is created on it. outside.txt lies one level above
  // drive C, where only a link can lead to it.
  void SetUp() override {
    ConsoleErrors::SetUp();
    tree.MakeDir("c");
    tree.WriteFile("outside.txt", "precious");
    host.emplace(tree.Options("C={T}/c", "{T}/c"));
  }
  // The host goes first, while the directory it maps still exists.
  void TearDown() override {
    host.reset();
    ConsoleErrors::TearDown();
  }

  // The names left in drive C's directory.
  std::vector<std::string> NamesInC() const {
    // The iterator gives no particular order, so callers with more than one name sort the result.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tree.Path("c"))) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  support::TempTree tree;
  // Optional because its options need the tree's paths, which are known only in SetUp. Declared
  // after the tree, it is also destroyed before it.
  std::optional<dos::ScopedHost> host;
};

TEST_F(ConsoleDiskErrors, IoFailedShowsTheTextOfThePendingCodeAndGivesTheScreenBack) {
  // 150 and 152 share one text. 105 has none of its own and is shown by number.
  const std::vector<std::pair<int, std::string>> cases{
      {3, "Path Not Found"},
      {150, "Drive Not Ready"},
      {152, "Drive Not Ready"},
      {105, "Unknown Error #105"},
  };
  for (const auto& [code, text] : cases) {
    SCOPED_TRACE(code);
    // Each round must begin with the picture saved in before, so the terminal is attached afresh
    // and the line written again.
    crt::AttachTerminal(&term);
    crt::WriteText("the screen under the box");
    dos::SetIoResult(code);
    term.Type("{Enter}");
    EXPECT_TRUE(IoFailed());
    EXPECT_EQ(ShownBoxRow(1), Padded(text)) << term.Dump();
    EXPECT_EQ(ShownBoxRow(2), Padded("  Press any key to continue"));
    EXPECT_EQ(term.KeysLeft(), 0U);
    // Reporting an error also consumes its code, so the next check does not report it a second
    // time.
    EXPECT_EQ(dos::PendingIoResult(), 0);
    ExpectScreenBack();
  }
}

TEST_F(ConsoleDiskErrors, IoFailedReportsAFailedDirectoryChange) {
  // A real failing call sets the code here, where the test above plants it. The parent directory
  // is missing too, and the result is still the text for code 3.
  dos::ChangeDirectory("C:\\NOWHERE\\DEEPER");
  term.Type("x");
  EXPECT_TRUE(IoFailed());
  EXPECT_EQ(ShownBoxRow(1), Padded("Path Not Found")) << term.Dump();
  ExpectScreenBack();
  EXPECT_FALSE(IoFailed());  // the code was taken
}

TEST_F(ConsoleDiskErrors, NothingPendingShowsNothingAndTakesNoKey) {
  // A window other than the one the box leaves behind: the left edge still being 10 at the end
  // shows that no box was opened and closed unseen.
  crt::SetWindow(10, 3, 30, 8);
  term.Type("x");
  EXPECT_FALSE(IoFailed());
  EXPECT_EQ(crt::Cells(), before) << Dump();
  EXPECT_EQ(term.KeysLeft(), 1U);
  EXPECT_EQ(crt::CurrentWindow().left, 10);
}

TEST_F(ConsoleErrors, HeapErrorShowsThreeLinesAndThePromptAndTakesOneKey) {
  // F5 has no character and arrives as two reads, yet it has to count as one key for the prompt.
  term.Type("{F5}");
  HeapErrorHandler(27);
  EXPECT_EQ(ShownBoxRow(1), Padded("        A 'Heap Error' has occurred.")) << term.Dump();
  EXPECT_EQ(ShownBoxRow(2), Padded(" There is insufficient memory to complete the"));
  EXPECT_EQ(ShownBoxRow(3), Padded("  present function. "));
  EXPECT_EQ(ShownBoxRow(4), Padded("  Press any key to continue"));
  EXPECT_EQ(term.KeysLeft(), 0U);
  ExpectScreenBack();
}

TEST_F(ConsoleErrors, FailedRecordRequestShowsTheHeapErrorAndYieldsNothing) {
  // Handler and budget live outside the fixture. Both are kept here and put back before the first
  // expectation, so later tests find them unchanged.
  const catalog::HeapFailureHandler previous = catalog::InstalledHeapFailureHandler();
  const std::size_t budget = catalog::HeapBudget();
  catalog::SetHeapFailureHandler(HeapErrorHandler);
  catalog::SetHeapBudget(10);
  term.Type("x");
  // 27 is more than the budget of 10, so the request fails, the handler shows its box and waits
  // for the key, and only then does the null pointer come back.
  void* block = catalog::AllocateBlock(27);
  catalog::SetHeapBudget(budget);
  catalog::SetHeapFailureHandler(previous);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(ShownBoxRow(1), Padded("        A 'Heap Error' has occurred.")) << term.Dump();
  EXPECT_EQ(term.KeysLeft(), 0U);
  ExpectScreenBack();
}

TEST_F(ConsoleErrors, IndexErrorTakesTwoKeysBeforeTheScreenReturns) {
  term.Type("a");
  // One key is not enough: the third line's own prompt takes it, and the standard prompt below
  // then finds the script empty and throws.
  EXPECT_THROW(ShowIndexError(), platform::ScriptExhausted);

  // The throw left the box on the screen, so the starting picture is rebuilt before the full run.
  crt::AttachTerminal(&term);
  crt::WriteText("the screen under the box");
  term.Type("a{Enter}");
  ShowIndexError();
  EXPECT_EQ(ShownBoxRow(1), Padded("       An 'Index Error' has occurred.")) << term.Dump();
  EXPECT_EQ(ShownBoxRow(2), Padded(" There is insufficient memory to complete the"));
  EXPECT_EQ(ShownBoxRow(3), Padded("  present function.  Press any key."));
  EXPECT_EQ(ShownBoxRow(4), Padded("  Press any key to continue"));
  EXPECT_EQ(term.KeysLeft(), 0U);
  ExpectScreenBack();
}

TEST(ConsoleIoErrorText, EveryCodeHasItsText) {
  // 151 lies between two codes that have a text and still gets the numbered form, so the lookup
  // must go by exact code and not by range.
  const std::vector<std::pair<int, std::string>> cases{
      {2, "File Not Found"},
      {3, "Path Not Found"},
      {4, "Too Many Open Files"},
      {5, "File Access Denied"},
      {6, "Invalid File Handle"},
      {15, "Invalid Drive Number"},
      {100, "Disk Read Error"},
      {101, "Disk Full or Write Protected"},
      {103, "File not Open"},
      {150, "Drive Not Ready"},
      {152, "Drive Not Ready"},
      {159, "Printer Out of Paper"},
      {160, "Fault Writing to Device"},
      {105, "Unknown Error #105"},
      {151, "Unknown Error #151"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(IoErrorText(code), text) << "code " << code;
}

TEST_F(ConsoleDiskErrors, DiskWritableLeavesNoScratchFileAndNothingPending) {
  // The probe leaves its traces in the current directory, which is drive C here, so an empty
  // listing afterwards means its scratch file was removed.
  EXPECT_TRUE(DiskWritable());
  EXPECT_EQ(dos::PendingIoResult(), 0);
  EXPECT_EQ(NamesInC(), std::vector<std::string>{});
  EXPECT_EQ(crt::Cells(), before) << Dump();
}

// Whatever already holds a scratch name stays byte for byte, with its links; the test moves on
// to the next name, and on a writable disk the answer is still true, also when every name is
// taken (the directory itself then decides).
TEST_F(ConsoleDiskErrors, DiskWritableNeverTouchesWhatHoldsAScratchName) {
  namespace fs = std::filesystem;
  struct Entry {
    std::string name;
    enum { kFile, kHardLink, kSymlink } type;
    std::string content;  // the file's bytes, or the link's target
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    bool writable;
  };
  // The four scratch names differ only in their last letter, tried from Z down to W. A name counts
  // as taken in any mix of upper and lower case, even where the host's file system tells them
  // apart. The content with a zero byte is built with its length of 4, since a plain literal would
  // end after the first character.
  const std::vector<Case> cases{
      {"a file of the name in upper case", {{"ZYXWKZJQ.Q9Z", Entry::kFile, "old"}}, true},
      {"a file of the name in lower case", {{"zyxwkzjq.q9z", Entry::kFile, "old"}}, true},
      {"a file of the name in mixed case", {{"ZyXwKzJq.Q9z", Entry::kFile, std::string("a\0b\xFF", 4)}}, true},
      {"a hard link to a file elsewhere", {{"ZyXwKzJq.Q9z", Entry::kHardLink, "../outside.txt"}}, true},
      {"a symbolic link to a file elsewhere", {{"zyxwkzjq.q9z", Entry::kSymlink, "../outside.txt"}}, true},
      {"a dangling link out of the directory", {{"ZYXWKZJQ.Q9Z", Entry::kSymlink, "../created-through-link"}}, true},
      {"two names taken",
       {{"zyxwkzjq.q9z", Entry::kFile, "one"}, {"ZYXWKZJQ.Q9Y", Entry::kHardLink, "../outside.txt"}},
       true},
      {"every name taken",
       {{"zyxwkzjq.q9z", Entry::kFile, "1"},
        {"zyxwkzjq.q9y", Entry::kFile, "2"},
        {"ZYXWKZJQ.Q9X", Entry::kSymlink, "../outside.txt"},
        {"ZyXwKzJq.Q9w", Entry::kHardLink, "../outside.txt"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> names;
    for (const Entry& e : c.entries) {
      const std::string path = "c/" + e.name;
      if (e.type == Entry::kFile) tree.WriteFile(path, e.content);
      // A hard link needs the real file, so its path is built from the tree's root through c. A
      // symbolic link stores the text as given, and it is resolved from inside c.
      if (e.type == Entry::kHardLink) fs::create_hard_link(tree.Path("c/" + e.content), tree.Path(path));
      if (e.type == Entry::kSymlink) tree.Symlink(e.content, path);
      names.push_back(e.name);
    }
    std::sort(names.begin(), names.end());
    // Counted after the entries are made, so the case's own hard links are included. Erasing one
    // of them would lower the count.
    const auto links = fs::hard_link_count(tree.Path("outside.txt"));
    EXPECT_EQ(DiskWritable(), c.writable);
    EXPECT_EQ(dos::PendingIoResult(), 0);
    std::vector<std::string> left = NamesInC();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, names);  // nothing erased, nothing left behind
    for (const Entry& e : c.entries) {
      const std::string path = "c/" + e.name;
      if (e.type == Entry::kFile) {
        EXPECT_EQ(tree.ReadFile(path), std::optional<std::string>(e.content)) << e.name;
      } else if (e.type == Entry::kSymlink) {
        // Reads the link itself rather than following it, so a dangling link can be checked as
        // well. Hard links have no branch here: the content and link count of outside.txt cover
        // them.
        EXPECT_EQ(fs::read_symlink(tree.Path(path)).string(), e.content) << e.name;
      }
    }
    EXPECT_EQ(tree.ReadFile("outside.txt"), std::optional<std::string>("precious"));
    EXPECT_EQ(fs::hard_link_count(tree.Path("outside.txt")), links);
    // Opening the dangling link for creation would make this file next to c, outside the drive.
    EXPECT_FALSE(tree.Exists("created-through-link"));
    // Each case needs an empty directory. Removing a link leaves outside.txt in place for the next
    // one.
    for (const std::string& name : names) fs::remove(tree.Path("c/" + name));
  }
}

TEST_F(ConsoleDiskErrors, DiskWritableKeepsACodePendingFromBefore) {
  // The probe does disk work of its own that could overwrite the pending code, so the earlier 101
  // must still be there afterwards, even though the answer is true.
  dos::SetIoResult(101);
  EXPECT_TRUE(DiskWritable());
  EXPECT_EQ(dos::TakeIoResult(), 101);
}

TEST_F(ConsoleDiskErrors, DiskWritableIsFalseOnADriveThatCannotBeUsed) {
  // Drives count from 0 for A, which makes 16 drive Q.
  dos::SelectDisk(16);  // Q: is not mapped
  // Taking the 15 here matters: the probe keeps an earlier code pending, and the last check would
  // then see this one instead of what the probe left.
  ASSERT_EQ(dos::TakeIoResult(), 15);
  EXPECT_FALSE(DiskWritable());
  EXPECT_EQ(dos::PendingIoResult(), 0);
}

TEST_F(ConsoleDiskErrors, DiskWritableIsFalseOnAReadOnlyDisk) {
  // Runs in the child, which reports back plain integers, so the answer becomes 1 or 0 followed by
  // the pending code.
  const auto test = [] {
    const bool writable = DiskWritable();
    return std::vector<int>{writable ? 1 : 0, dos::PendingIoResult()};
  };
  // With every name taken no scratch file can be tried and the directory itself decides, so that
  // path needs its own read-only check.
  for (const bool namesTaken : {false, true}) {
    SCOPED_TRACE(namesTaken ? "every scratch name taken" : "no scratch name taken");
    if (namesTaken) {
      // Written before the child binds the directory read-only.
      for (const char* name : {"zyxwkzjq.q9z", "ZYXWKZJQ.Q9Y", "zyxwkzjq.q9x", "zyxwkzjq.q9w"}) {
        tree.WriteFile(std::string("c/") + name, "");
      }
    }
    const support::ChildReport report =
        support::RunInChild([&] { return support::BindReadOnly(tree.Path("c")); }, test);
    // Where the read-only binding cannot be set up, the test is skipped with the reason instead of
    // failing.
    if (!report.skipped.empty()) GTEST_SKIP() << report.skipped;
    ASSERT_FALSE(report.failed);
    EXPECT_EQ(report.values, (std::vector<int>{0, 0}));
  }
}

}  // namespace
}  // namespace vexa
