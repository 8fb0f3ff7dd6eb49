// Files shared between runs: the directory lock across processes and within one, file
// identities before and after a replacement, and whole reads that never open for writing.
#include "platform/dos_shared.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/temp_tree.h"

namespace vexa {
namespace {

class DosShared : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.MakeDir("c/CATALOG");
    host = std::make_unique<dos::ScopedHost>(tree.Options("C={T}/c", "{T}/c"));
  }
  // What a DirectoryLock of another process gets, waiting `wait` ms: 0 held, 1 busy, 2 unavailable,
  // and how long it took.
  static int LockInChild(int wait, long long& milliseconds) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      dos::DirectoryLock lock;
      const dos::LockResult result = lock.Acquire("C:\\CATALOG", ".vexa-lock", wait);
      _exit(result == dos::LockResult::kHeld ? 0 : result == dos::LockResult::kBusy ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  support::TempTree tree;
  std::unique_ptr<dos::ScopedHost> host;
};

TEST_F(DosShared, TheLockKeepsOtherProcessesOutUntilTheLastHolderLetsGo) {
  long long ms = 0;
  dos::DirectoryLock first;
  ASSERT_EQ(first.Acquire("C:\\CATALOG", ".vexa-lock", 0), dos::LockResult::kHeld);
  EXPECT_TRUE(tree.Exists("c/CATALOG/.vexa-lock"));
  {
    dos::DirectoryLock nested;  // the same process: held at once, also with no wait
    EXPECT_EQ(nested.Acquire("C:\\CATALOG", ".vexa-lock", 0), dos::LockResult::kHeld);
  }
  EXPECT_EQ(LockInChild(0, ms), 1);  // the nested release did not let it go
  EXPECT_EQ(LockInChild(150, ms), 1);
  EXPECT_GE(ms, 150);
  first.Release();
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(LockInChild(0, ms), 0);
  EXPECT_TRUE(tree.Exists("c/CATALOG/.vexa-lock"));  // the lock file stays for the next run
}

TEST_F(DosShared, NoLockWhereNoLockFileCanBe) {
  dos::DirectoryLock lock;
  EXPECT_EQ(lock.Acquire("C:\\MISSING", ".vexa-lock", 0), dos::LockResult::kUnavailable);
  // Asked not to make one, it leaves the directory as it is.
  EXPECT_EQ(lock.Acquire("C:\\CATALOG", ".vexa-lock", 0, dos::DirectoryLock::Missing::kGoWithout),
            dos::LockResult::kUnavailable);
  EXPECT_FALSE(tree.Exists("c/CATALOG/.vexa-lock"));
  tree.Symlink(tree.Path("elsewhere"), "c/CATALOG/.vexa-lock");  // never through a link
  EXPECT_EQ(lock.Acquire("C:\\CATALOG", ".vexa-lock", 0), dos::LockResult::kUnavailable);
  EXPECT_FALSE(tree.Exists("elsewhere"));
  EXPECT_FALSE(lock.Held());
}

TEST_F(DosShared, AnIdentityChangesWithEveryReplacement) {
  int code = -1;
  const auto identity = [&code] { return dos::IdentityOf("C:\\CATALOG\\CAT.DAT", code); };
  EXPECT_FALSE(identity().present);
  EXPECT_EQ(code, 0);  // missing is no failure
  tree.WriteFile("c/CATALOG/CAT.DAT", "");
  EXPECT_FALSE(identity().present);  // empty: nothing to keep
  tree.WriteFile("c/CATALOG/CAT.DAT", "first");
  const dos::FileIdentity first = identity();
  EXPECT_TRUE(first.present);
  EXPECT_EQ(identity(), first);
  tree.WriteFile("c/CATALOG/new", "first");  // the same bytes under a new inode
  std::filesystem::rename(tree.Path("c/CATALOG/new"), tree.Path("c/CATALOG/CAT.DAT"));
  EXPECT_NE(identity(), first);
  EXPECT_EQ(dos::HostPathOf("C:\\CATALOG\\CAT.DAT", code), tree.Path("c/CATALOG/CAT.DAT"));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dos::HostPathOf("C:\\GONE\\CAT.DAT", code), "");
  EXPECT_EQ(code, 0);
  // A drive that cannot be read is a failure, told by its code.
  EXPECT_FALSE(dos::IdentityOf("Q:\\CAT.DAT", code).present);
  EXPECT_EQ(code, dos::kInvalidDrive);
  dos::DirectoryLock lock;
  EXPECT_EQ(lock.Acquire("Q:\\", ".vexa-lock", 0), dos::LockResult::kFailed);
  EXPECT_EQ(lock.FailureCode(), dos::kInvalidDrive);
  EXPECT_EQ(dos::PendingIoResult(), 0);
}

TEST_F(DosShared, WholeReadsOpenForReadingOnly) {
  tree.WriteFile("c/CATALOG/RO.DAT", "read only", 0444);
  std::vector<std::uint8_t> bytes;
  EXPECT_EQ(dos::ReadWholeFile("C:\\CATALOG\\RO.DAT", 100, bytes), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "read only");
  EXPECT_EQ(dos::ReadWholeFile("C:\\CATALOG\\RO.DAT", 4, bytes), 0);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "read");
  ASSERT_EQ(mkfifo(tree.Path("c/CATALOG/FIFO.DAT").c_str(), 0644), 0);
  EXPECT_EQ(dos::ReadWholeFile("C:\\CATALOG\\FIFO.DAT", 100, bytes), dos::kAccessDenied);  // never waits on it
  EXPECT_EQ(dos::ReadWholeFile("C:\\CATALOG\\NONE.DAT", 100, bytes), dos::kFileNotFound);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(dos::PendingIoResult(), 0);
}

}  // namespace
}  // namespace vexa
