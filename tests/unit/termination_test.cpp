// Requests to end: signals raised in the test process itself, with and without held work. The
// end of the program is an exit, so each body that ends runs in a child (EXPECT_EXIT).
#include "platform/termination.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/keys.h"
#include "platform/scripted_terminal.h"

namespace vexa {
namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE};

void Say(const std::string& text) { [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text.data(), text.size()); }

int hookRuns = 0;
std::string CountingHook(int signal) {
  Say("hook\n");
  return "notice " + std::to_string(++hookRuns) + " for " + std::to_string(signal);
}
void SayCleanup() { Say("cleanup\n"); }
void SayRestored() { Say("restored\n"); }

// What the end prints for a request of `signal`, in its order: the cleanups, the hook, the
// terminal restored, then the hook's notice (once).
std::string EndLines(int signal) { return "cleanup\nhook\nrestored\nnotice 1 for " + std::to_string(signal) + "\n$"; }

class Termination : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetTerminationState();
    hookRuns = 0;
    platform::CatchEndingSignals();
    platform::InstallTerminationCleanup(SayCleanup);
    platform::InstallTerminationHook(CountingHook);
    platform::InstallTerminalRestore(SayRestored);
  }
  void TearDown() override {
    crt::AttachTerminal(nullptr);
    platform::ReleaseEndingSignals();
    platform::ResetTerminationState();
  }
};

// Each ending signal, raised three times (and another after it) while work is held, changes
// nothing until the hold ends; then the program ends once, with 128 + the first signal.
TEST_F(Termination, EachSignalWaitsForTheHoldThenEndsTheProgramOnce) {
  for (const int signal : kEndingSignals) {
    SCOPED_TRACE(strsignal(signal));
    const int other = signal == SIGTERM ? SIGHUP : SIGTERM;
    EXPECT_EXIT(
        {
          {
            const platform::HoldSignals hold;
            for (int i = 0; i < 3; ++i) raise(signal);
            raise(other);
            Say(platform::RequestedSignal() == signal && platform::HeldWorkStopping() ? "held\n" : "not held\n");
          }
          Say("the hold ended and the program went on\n");
          _exit(0);
        },
        ::testing::ExitedWithCode(128 + signal), "^held\n" + EndLines(signal));
  }
}

// Holds nest: the inner one ending goes on; the outermost ends the program.
TEST_F(Termination, OnlyTheOutermostHoldEnds) {
  EXPECT_EXIT(
      {
        {
          const platform::HoldSignals outer;
          {
            const platform::HoldSignals inner;
            raise(SIGUSR1);
          }
          Say("inner over\n");
        }
        _exit(0);
      },
      ::testing::ExitedWithCode(128 + SIGUSR1), "^inner over\n" + EndLines(SIGUSR1));
}

// With nothing held the handler only notes the request; the next key wait ends the program,
// whether it reads a key or only asks for one, and a key typed ahead does not hide it.
TEST_F(Termination, WithoutAHoldTheNextKeyWaitEnds) {
  platform::ScriptedTerminal term;
  crt::AttachTerminal(&term);
  term.TypeAhead("x");
  using Wait = void (*)();
  const Wait waits[] = {[] { crt::ReadKey(); }, [] { crt::KeyWaiting(); }, [] { crt::ReadKeyWithScan(); }};
  for (const Wait wait : waits) {
    EXPECT_EXIT(
        {
          raise(SIGALRM);
          Say("noted\n");
          wait();
          Say("the key wait went on\n");
          _exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGALRM), "^noted\n" + EndLines(SIGALRM));
  }
}

// Held work's key waits give way: ESC at once, no key waiting, the typed keys left alone.
TEST_F(Termination, HeldKeyWaitsGiveEscape) {
  platform::ScriptedTerminal term;
  crt::AttachTerminal(&term);
  term.TypeAhead("ab");
  EXPECT_EXIT(
      {
        {
          const platform::HoldSignals hold;
          raise(SIGQUIT);
          const bool waiting = crt::KeyWaiting();
          const std::uint8_t key = crt::ReadKey();
          const keys::KeyPress pair = crt::ReadKeyWithScan();
          const bool untouched = term.KeysLeft() == 2;
          Say(!waiting && key == keys::kEscape && pair.ch == keys::kEscape && pair.scan == keys::kScanEscape && untouched
                  ? "escape\n"
                  : "a key was read\n");
        }
        _exit(0);
      },
      ::testing::ExitedWithCode(128 + SIGQUIT), "^escape\n" + EndLines(SIGQUIT));
  // Without a request a held key wait reads the keys as ever.
  const platform::HoldSignals hold;
  EXPECT_TRUE(crt::KeyWaiting());
  EXPECT_EQ(crt::ReadKey(), 'a');
}

// The kernel's SIGPIPE for a write into a pipe nobody reads asks nothing (the write fails with
// EPIPE); a SIGPIPE sent to the program is a request like any other.
TEST_F(Termination, OwnWriteToAClosedPipeIsNoRequest) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  errno = 0;
  EXPECT_EQ(write(ends[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(ends[1]);
  EXPECT_FALSE(platform::TerminationRequested());
  raise(SIGPIPE);
  EXPECT_EQ(platform::RequestedSignal(), SIGPIPE);
}

// A signal ignored by whoever started the program stays ignored; releasing puts every action
// back as it was.
TEST_F(Termination, IgnoredSignalsStayIgnoredAndActionsComeBack) {
  platform::ReleaseEndingSignals();
  struct sigaction before {};
  sigaction(SIGTERM, nullptr, &before);
  std::signal(SIGUSR2, SIG_IGN);
  platform::CatchEndingSignals();
  raise(SIGUSR2);
  EXPECT_FALSE(platform::TerminationRequested());
  platform::ReleaseEndingSignals();
  struct sigaction after {};
  sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  sigaction(SIGUSR2, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  std::signal(SIGUSR2, SIG_DFL);
}

// A request noted by the program itself (the terminal gone) is acted on as a signal's.
TEST_F(Termination, TheFirstRequestStays) {
  platform::RequestTermination(SIGHUP);
  raise(SIGTERM);
  platform::RequestTermination(SIGINT);
  EXPECT_EQ(platform::RequestedSignal(), SIGHUP);
  EXPECT_FALSE(platform::HeldWorkStopping()) << "nothing is held";
  EXPECT_EXIT(platform::StopKeyWait(), ::testing::ExitedWithCode(128 + SIGHUP), EndLines(SIGHUP));
}

}  // namespace
}  // namespace vexa
