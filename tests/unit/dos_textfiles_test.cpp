// Text files and devices: lines with CR LF or LF, numbers, CR LF on output, the pending-code
// rule, wrong directions, device names, printers to files and pipes, printer status, CON.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "support/processes.h"
#include "support/temp_tree.h"

namespace vexa::dos {
namespace {

using support::TempTree;

class DosText : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void Start(const std::function<void(HostOptions&)>& adjust = nullptr) {
    host.reset();
    HostOptions options = tree.Options("C={T}/c", "{T}/c");
    if (adjust) adjust(options);
    tree.MakeDir("c");
    host = std::make_unique<ScopedHost>(options);
  }
  // Every line of a file, each in brackets, then the code that ended the reading.
  static std::string Lines(std::string_view name) {
    TextFile file;
    AssignText(file, name);
    if (!ResetText(file)) return "<" + std::to_string(TakeIoResult()) + ">";
    std::string all;
    for (std::string line; ReadLine(file, line);) all += "[" + line + "]";
    return all + "<" + std::to_string(TakeIoResult()) + ">";
  }
  static bool Print(std::string_view device, const std::vector<std::string>& lines) {
    TextFile out;
    AssignText(out, device);
    RewriteText(out);
    for (const std::string& line : lines) WriteLine(out, line);
    return CloseText(out);
  }

  TempTree tree;
  std::unique_ptr<ScopedHost> host;
};

TEST_F(DosText, LinesEndWithCrLfOrLf) {
  struct Case {
    std::string content;
    std::string expected;
  };
  const std::string longLine(10000, 'L');
  const std::vector<Case> cases = {
      {"a\r\nb\nc", "[a][b][c]<100>"},
      {"C:\\CATALOG\r\nCAT\r\n", "[C:\\CATALOG][CAT]<100>"},
      {"", "<100>"},
      {"\r\n\n", "[][]<100>"},
      {"x\ry\n", "[x\ry]<100>"},
      {"caf\x82\r\n", "[caf\x82]<100>"},
      {longLine + "\r\nend", "[" + longLine + "][end]<100>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 20));
    tree.WriteFile("c/LINES.TXT", c.content);
    EXPECT_EQ(Lines("LINES.TXT"), c.expected);
  }
  EXPECT_EQ(Lines("NONE.TXT"), "<2>");
}

// A line read with a length keeps that many characters and skips the rest of the line; a CR
// counts as the line end only where it stands right before the LF.
TEST_F(DosText, LinesReadUpToALengthSkipTheRest) {
  struct Case {
    std::string content;
    std::size_t length;
    std::string expected;
  };
  const std::string longLine(10000, 'L');
  const std::vector<Case> cases = {
      {"abcdef\r\nnext\n", 3, "[abc][nex]<100>"},
      {"abc\r\nnext", 3, "[abc][nex]<100>"},   // a line of the length: the CR is its end
      {"abc\r\r\n", 3, "[abc]<100>"},          // a second CR is beyond the length
      {"ab\r\r\n", 3, "[ab\r]<100>"},          // ... or kept, as without a length
      {"\r\n\n", 1, "[][]<100>"},
      {longLine + "\r\nend", 40, "[" + std::string(40, 'L') + "][end]<100>"},
      {longLine, 0, "[]<100>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 20));
    tree.WriteFile("c/LINES.TXT", c.content);
    TextFile file;
    AssignText(file, "LINES.TXT");
    ASSERT_TRUE(ResetText(file));
    std::string all;
    for (std::string line; ReadLine(file, line, c.length);) all += "[" + line + "]";
    EXPECT_EQ(all + "<" + std::to_string(TakeIoResult()) + ">", c.expected);
  }
}

// A line without end in a large sparse file is skipped in one pass: every byte comes in by one
// read of 4 KiB, nothing of it is kept beyond those 4 KiB, and the line after it is intact.
TEST_F(DosText, ALongLineIsSkippedInOnePassWithLittleMemory) {
  constexpr off_t kLineBytes = off_t{64} << 20;
  const std::string path = tree.Path("c/HUGE.TXT");
  {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, kLineBytes), 0);  // a hole: zero bytes, no LF
    ASSERT_EQ(pwrite(fd, "\nNEXT\n", 6, kLineBytes), 6);
    close(fd);
  }
  TextFile file;
  AssignText(file, "HUGE.TXT");
  ASSERT_TRUE(ResetText(file));
  std::string line;
  {
    ScopedFault count({FaultKind::Read, 1 << 30, 0, false, {}});  // counts the reads, fails none
    ASSERT_TRUE(ReadLine(file, line, 40));
    EXPECT_EQ(FaultOperationsSeen(), kLineBytes / 4096 + 1);
  }
  EXPECT_EQ(line, std::string(40, '\0'));
  EXPECT_LE(file.buffer.capacity(), 2 * std::size_t{4096});
  ASSERT_TRUE(ReadLine(file, line, 40));
  EXPECT_EQ(line, "NEXT");
  EXPECT_FALSE(ReadLine(file, line, 40));
  EXPECT_EQ(TakeIoResult(), kDiskReadError);
  const int fd = open(path.c_str(), O_RDONLY);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);  // the page cache the hole took
  close(fd);
}

TEST_F(DosText, NumbersAreWholeDecimalLines) {
  tree.WriteFile("c/NUMBERS.TXT", " 42 \r\n+7\r\n-3\r\n4x\r\n\r\n");
  TextFile file;
  AssignText(file, "NUMBERS.TXT");
  ASSERT_TRUE(ResetText(file));
  struct Case {
    long value;
    int code;
  };
  const std::vector<Case> cases = {{42, 0}, {7, 0}, {-3, 0}, {0, kInvalidNumericFormat},
                                   {0, kInvalidNumericFormat}, {0, kDiskReadError}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    long value = 0;
    EXPECT_EQ(ReadNumber(file, value), cases[i].code == 0);
    EXPECT_EQ(TakeIoResult(), cases[i].code);
    if (cases[i].code == 0) {
      EXPECT_EQ(value, cases[i].value);
    }
  }
  EXPECT_TRUE(EofText(file));
}

TEST_F(DosText, OutputIsBytesAsGivenWithCrLfLineEnds) {
  TextFile file;
  AssignText(file, "OUT.TXT");
  ASSERT_TRUE(RewriteText(file));
  EXPECT_TRUE(WriteText(file, "caf\x82 "));
  EXPECT_TRUE(WriteLine(file, "end"));
  EXPECT_TRUE(WriteLineEnd(file));
  EXPECT_TRUE(CloseText(file));
  EXPECT_EQ(tree.ReadFile("c/OUT.TXT"), "caf\x82 end\r\n\r\n");
  ASSERT_TRUE(RewriteText(file));  // creating again replaces the content
  CloseText(file);
  EXPECT_EQ(tree.ReadFile("c/OUT.TXT"), "");
}

TEST_F(DosText, AppendingWritesAfterWhatIsThereAndCreatesAMissingFile) {
  struct Case {
    const char* what;
    const char* name;
    std::optional<std::string> before;  // none: no such file
    mode_t mode;
    int code;                          // of AppendText
    std::optional<std::string> after;  // the file afterwards
  };
  const std::vector<Case> cases = {
      {"a missing file is created", "NEW.LOS", std::nullopt, 0644, 0, "one\r\n"},
      {"an existing file keeps its lines", "OLD.LOS", "kept\r\n", 0644, 0, "kept\r\none\r\n"},
      {"a file without a line end at its end", "CUT.LOS", "cut", 0644, 0, "cutone\r\n"},
      {"a read-only file is refused and left alone", "RO.LOS", "ro\r\n", 0444, kAccessDenied, "ro\r\n"},
      {"a missing directory", "NODIR\\X.LOS", std::nullopt, 0644, kPathNotFound, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string hostName = "c/" + std::string(c.name);
    if (c.before) tree.WriteFile(hostName, *c.before, c.mode);
    TextFile file;
    AssignText(file, c.name);
    EXPECT_EQ(AppendText(file), c.code == 0);
    EXPECT_EQ(TakeIoResult(), c.code);
    if (c.code == 0) {
      EXPECT_TRUE(WriteLine(file, "one"));
      EXPECT_TRUE(CloseText(file));
    }
    EXPECT_EQ(tree.ReadFile(hostName), c.after);
  }
}

TEST_F(DosText, APendingCodeSilencesOutputUntilTaken) {
  TextFile file;
  AssignText(file, "REPORT.TXT");
  ASSERT_TRUE(RewriteText(file));
  WriteLine(file, "first");
  TextFile missing;
  AssignText(missing, "NONE.TXT");
  ResetText(missing);  // leaves 2 pending
  EXPECT_FALSE(WriteLine(file, "lost"));
  TextFile screen;
  AssignText(screen, "CON");
  RewriteText(screen);
  crt::AttachTerminal(nullptr);
  EXPECT_FALSE(WriteText(screen, "SHOWN"));
  EXPECT_EQ(crt::Cells()[0], ' ');
  EXPECT_EQ(TakeIoResult(), kFileNotFound);
  EXPECT_TRUE(WriteLine(file, "after"));
  EXPECT_TRUE(CloseText(file));
  EXPECT_EQ(tree.ReadFile("c/REPORT.TXT"), "first\r\nafter\r\n");
}

TEST_F(DosText, ReadingAndWritingTheWrongWayHaveTheirCodes) {
  tree.WriteFile("c/IN.TXT", "line\n");
  TextFile file;
  std::string line;
  EXPECT_FALSE(ReadLine(file, line));
  EXPECT_EQ(TakeIoResult(), kFileNotOpen);
  EXPECT_FALSE(WriteText(file, "x"));
  EXPECT_EQ(TakeIoResult(), kFileNotOpen);
  EXPECT_FALSE(CloseText(file));
  EXPECT_EQ(TakeIoResult(), kFileNotOpen);
  AssignText(file, "IN.TXT");
  ASSERT_TRUE(ResetText(file));
  EXPECT_FALSE(WriteLine(file, "x"));
  EXPECT_EQ(TakeIoResult(), kFileNotOpenForOutput);
  AssignText(file, "OUT.TXT");
  ASSERT_TRUE(RewriteText(file));
  EXPECT_FALSE(ReadLine(file, line));
  EXPECT_EQ(TakeIoResult(), kFileNotOpenForInput);
  AssignText(file, "C:\\");
  EXPECT_FALSE(RewriteText(file));
  EXPECT_EQ(TakeIoResult(), kPathNotFound);
}

TEST(DosDevices, NamesAreComparedWithoutCaseBlanksOrColon) {
  struct Case {
    std::string name;
    std::optional<Device> device;
  };
  const std::vector<Case> cases = {
      {"CON ", Device{DeviceKind::Console, 0}}, {"con", Device{DeviceKind::Console, 0}},
      {"LPT1:", Device{DeviceKind::Printer, 0}}, {"lpt3", Device{DeviceKind::Printer, 2}},
      {"PRN", Device{DeviceKind::Printer, 0}},  {"COM2", Device{DeviceKind::Serial, 1}},
      {"aux", Device{DeviceKind::Serial, 0}},   {"NUL", Device{DeviceKind::Null, 0}},
      {"LPT4", std::nullopt},                   {"CONFIG", std::nullopt},
      {"C:\\LPT1", std::nullopt},               {" CON", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeviceFromName(c.name), c.device);
  }
}

TEST_F(DosText, PrintersWriteToFilesAndAppendJobByJob) {
  Start([&](HostOptions& options) { options.lptTargets[0] = tree.Path("print.out"); });
  EXPECT_EQ(PrinterStatus(0), kPrinterReady);
  EXPECT_TRUE(Print("LPT1", {"page one"}));
  EXPECT_TRUE(Print("lpt1:", {"page two"}));
  EXPECT_EQ(tree.ReadFile("print.out"), "page one\r\npage two\r\n");
  EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(DosText, PrintersPipeIntoACommandThatIsWaitedFor) {
  Start([&](HostOptions& options) {
    options.lptTargets[1] = "|cat >> '" + tree.Path("piped.out") + "'";
    options.searchPath = "/usr/bin:/bin";
  });
  EXPECT_EQ(PrinterStatus(1), kPrinterReady);
  TextFile printer;
  AssignText(printer, "LPT2");
  ASSERT_TRUE(RewriteText(printer));
  WriteLine(printer, "job one");
  EXPECT_TRUE(EndPrintJob(printer));  // the command has ended: its output is complete
  EXPECT_EQ(tree.ReadFile("piped.out"), "job one\r\n");
  WriteLine(printer, "job two");
  EXPECT_TRUE(CloseText(printer));
  EXPECT_EQ(tree.ReadFile("piped.out"), "job one\r\njob two\r\n");
  EXPECT_EQ(TakeIoResult(), 0);
}

TEST_F(DosText, ADeviceTargetThatCannotBeOpenedGivesItsCode) {
  tree.WriteFile("c/plain.txt", "x");
  tree.MakeDir("c/folder");
  struct Case {
    std::string what;
    std::string target;
    int code;
  };
  const std::vector<Case> cases = {
      {"a file in a missing directory", "{T}/no/such/dir/OUT", kPathNotFound},
      {"a file below a file", "{T}/c/plain.txt/OUT", kPathNotFound},
      {"a directory", "{T}/c/folder", kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string target = c.target;
    target.replace(0, 3, tree.root());
    Start([&](HostOptions& options) {
      options.lptTargets[0] = target;
      options.comTargets[0] = target;
    });
    for (const char* device : {"LPT1", "COM1"}) {
      Print(device, {"lost"});
      EXPECT_EQ(TakeIoResult(), c.code) << device;
    }
  }
  EXPECT_FALSE(tree.Exists("no"));
}

TEST_F(DosText, ACommandThatFailsOrGoesAwayIsADeviceFault) {
  Start([&](HostOptions& options) {
    options.lptTargets[0] = "|exit 0";        // reads nothing: the writes meet a closed pipe
    options.lptTargets[1] = "|cat > /dev/null; exit 3";
    options.lptTargets[2] = "/dev/full";       // a device that is always full
  });
  const std::string chunk(64 * 1024, 'p');
  TextFile printer;
  AssignText(printer, "LPT1");
  RewriteText(printer);
  for (int i = 0; i < 8 && WriteText(printer, chunk); ++i) {
  }
  // Writes never wait for the command: the fault shows at a write once it has gone, at the
  // latest at the end of the job.
  EndPrintJob(printer);
  EXPECT_EQ(TakeIoResult(), kDeviceWriteFault);  // and no SIGPIPE ended the tests
  CloseText(printer);
  TakeIoResult();
  EXPECT_FALSE(Print("LPT2", {"lost"}));
  EXPECT_EQ(TakeIoResult(), kDeviceWriteFault);
  Print("LPT3", {"no paper"});
  EXPECT_EQ(TakeIoResult(), kPrinterOutOfPaper);
}

// A command that ends having read less than it was sent, or that fails, is a device fault at
// the end of the job; one that reads everything and succeeds is not. Small jobs that fit the
// pipe show it too: the fault is not left to a write that happens to meet a closed pipe.
TEST_F(DosText, ACommandThatEndsWithoutReadingAllIsADeviceFault) {
  struct Case {
    const char* what;
    const char* command;
    int code;
  };
  const std::vector<Case> cases = {
      {"ends at once", "|true", kDeviceWriteFault},
      {"ends a little later, reading nothing", "|sleep 0.2", kDeviceWriteFault},
      {"reads a little, then ends", "|head -c 10 >/dev/null", kDeviceWriteFault},
      {"reads everything and fails", "|cat >/dev/null; exit 3", kDeviceWriteFault},
      {"reads everything", "|cat >/dev/null", 0},
      {"reads everything slowly", "|sleep 0.2; cat >/dev/null", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start([&](HostOptions& options) { options.lptTargets[0] = c.command; });
    TextFile printer;
    AssignText(printer, "LPT1");
    ASSERT_TRUE(RewriteText(printer));
    WriteLine(printer, std::string(100, 'x'));
    EndPrintJob(printer);
    EXPECT_EQ(TakeIoResult(), c.code);
    EXPECT_TRUE(CloseText(printer));
  }
}

// A command that takes nothing never holds the program: writes queue what the pipe cannot take
// and return at once, a wait for it ends after its time, and giving the job up stops the command
// and all in its process group (SIGKILL for one that ignores SIGTERM) and reaps it.
TEST_F(DosText, AStuckCommandNeverBlocksAndIsStoppedWithItsGroup) {
  struct Case {
    const char* what;
    std::string script;  // {P}: a file for the command's process number, {K}: its child's
  };
  const std::vector<Case> cases = {
      {"never reads", "echo $$ >{P}; exec sleep 1000"},
      {"ignores SIGTERM, with a child of its own", "trap '' TERM; sleep 1000 & echo $! >{K}; echo $$ >{P}; wait"},
      {"stops itself", "echo $$ >{P}; kill -STOP $$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string script = c.script;
    for (const auto& [token, file] : {std::pair{"{P}", "pid"}, std::pair{"{K}", "kid"}}) {
      if (const std::size_t at = script.find(token); at != std::string::npos) script.replace(at, 3, tree.Path(file));
    }
    Start([&](HostOptions& options) { options.lptTargets[0] = "|" + script; });
    const support::ChildReport report = support::RunInChild(
        [] { return support::EndChildAfter(20); },
        [&] {
          TextFile printer;
          AssignText(printer, "LPT1");
          RewriteText(printer);
          int written = 0;
          for (int i = 0; i < 64 && WriteLine(printer, std::string(4094, 'p')); ++i) ++written;
          const int busy = PrintJobBusy(printer);
          const bool waited = AwaitPrintJob(printer, 50);
          const pid_t pid = support::WaitForPidFile(tree.Path("pid"));
          const pid_t kid = c.script.find("{K}") != std::string::npos ? support::WaitForPidFile(tree.Path("kid")) : 0;
          const int running = support::ProcessState(pid) != 0;
          AbandonPrintJob(printer);
          const bool kidEnded = kid <= 0 || support::EndsWithin(kid, 2000);  // SIGKILL takes a moment
          return std::vector<int>{written, busy, waited && PrintJobBusy(printer) == 0, TakeIoResult(), running,
                                  support::ProcessState(pid), kidEnded};
        });
    ASSERT_FALSE(report.failed) << "the child hung (ended by its alarm) or crashed";
    ASSERT_EQ(report.values.size(), 7u);
    EXPECT_EQ(report.values[0], 64) << "every write returned";
    EXPECT_EQ(report.values[1], 1) << "256 KiB do not fit the pipe: output is queued";
    EXPECT_EQ(report.values[2], 1) << "the wait ended, and abandoning dropped the queue";
    EXPECT_EQ(report.values[3], 0) << "nothing pending";
    EXPECT_EQ(report.values[4], 1) << "the command ran until it was stopped";
    EXPECT_EQ(report.values[5], 0) << "the command is gone, not left a zombie";
    EXPECT_EQ(report.values[6], 1) << "its child was stopped with it";
  }
}

TEST_F(DosText, PrinterStatusTellsWhetherTheTargetCanBeOpened) {
  tree.WriteFile("bin/lp", "#!/bin/sh\ncat > /dev/null\n", 0755);
  struct Case {
    std::string what;
    std::string target;
    std::string path;
    std::uint8_t status;
  };
  const std::vector<Case> cases = {
      {"a file in an existing directory", tree.Path("new.out"), "", kPrinterReady},
      {"a file in a missing directory", tree.Path("nodir/new.out"), "", 0x08},
      {"a command on the PATH", "|cat -u", "/usr/bin:/bin", kPrinterReady},
      {"a command given with its path", "|LANG=C " + tree.Path("bin/lp"), "", kPrinterReady},
      {"a command that does not exist", "|no-such-printer-command", "/usr/bin:/bin", 0x08},
      {"no target, lp on the PATH", "", tree.Path("bin"), kPrinterReady},
      {"no target, no lp", "", "/nonexistent", 0x30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start([&](HostOptions& options) {
      options.lptTargets[0] = c.target;
      options.searchPath = c.path;
    });
    EXPECT_EQ(PrinterStatus(0), c.status);
  }
  EXPECT_EQ(DeviceTarget(CurrentHost(), {DeviceKind::Serial, 0}), "/dev/ttyS0");
  Start([](HostOptions& options) { options.comTargets[1] = "/dev/ttyUSB0"; });
  EXPECT_EQ(DeviceTarget(CurrentHost(), {DeviceKind::Serial, 1}), "/dev/ttyUSB0");
  EXPECT_EQ(PrinterStatus(1), 0x30);
}

TEST_F(DosText, ConWritesOntoTheEmulatedScreen) {
  crt::AttachTerminal(nullptr);
  TextFile screen;
  AssignText(screen, "CON ");
  ASSERT_TRUE(RewriteText(screen));
  WriteLine(screen, "HELLO");
  WriteText(screen, "X");
  EXPECT_TRUE(CloseText(screen));
  std::string rows;
  for (int cell = 0; cell < 5; ++cell) rows.push_back(static_cast<char>(crt::Cells()[cell * 2]));
  rows.push_back(static_cast<char>(crt::Cells()[80 * 2]));
  EXPECT_EQ(rows, "HELLOX");
  EXPECT_EQ(crt::CursorRow(), 2);
  EXPECT_EQ(crt::CursorColumn(), 2);
}

}  // namespace
}  // namespace vexa::dos
