// Requests to end: a handler that only notes the first ending signal in a lock-free atomic, the
// hold count of the work that must not be cut short, and the one way the program ends on them.
#include "platform/termination.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace vexa::platform {
namespace {

constexpr std::array kEndingSignals{SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE};

std::atomic<int> gRequest{0};  // the signal of the first request; written by the handler
static_assert(std::atomic<int>::is_always_lock_free);
int gHolds = 0;  // holds in place; ordinary code only

std::array<struct sigaction, kEndingSignals.size()> gPreviousActions{};
bool gCatching = false;

TerminationHook gHook = nullptr;
TerminalRestore gRestore = nullptr;
bool gRan = false;
std::array<TerminationCleanup, 4> gCleanups{};

// The kernel sends SIGPIPE to the writer itself, as from its own process: such a write fails
// with EPIPE, which the writer reports; the signal asks nothing.
bool RaisedByOwnWrite(int signal, const siginfo_t* info) {
  return signal == SIGPIPE && info != nullptr && info->si_code == SI_USER && info->si_pid == getpid();
}

void NoteRequest(int signal) {
  int none = 0;
  gRequest.compare_exchange_strong(none, signal);
}

void OnEndingSignal(int signal, siginfo_t* info, void* /*context*/) {
  if (!RaisedByOwnWrite(signal, info)) NoteRequest(signal);
}

}  // namespace

bool IsEndingSignal(int signal) {
  return std::find(kEndingSignals.begin(), kEndingSignals.end(), signal) != kEndingSignals.end();
}

void CatchEndingSignals() {
  if (gCatching) return;
  struct sigaction action {};
  action.sa_sigaction = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], nullptr, &gPreviousActions[i]);
    if (gPreviousActions[i].sa_handler != SIG_IGN) sigaction(kEndingSignals[i], &action, nullptr);
  }
  gCatching = true;
}

void ReleaseEndingSignals() {
  if (!gCatching) return;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) sigaction(kEndingSignals[i], &gPreviousActions[i], nullptr);
  gCatching = false;
}

void RequestTermination(int signal) { NoteRequest(signal); }

bool TerminationRequested() { return gRequest.load() != 0; }

int RequestedSignal() { return gRequest.load(); }

HoldSignals::HoldSignals() { ++gHolds; }

HoldSignals::~HoldSignals() {
  if (--gHolds == 0 && TerminationRequested()) EndOnRequest(RequestedSignal());
}

bool SignalsHeld() { return gHolds > 0; }

bool HeldWorkStopping() { return SignalsHeld() && TerminationRequested(); }

bool StopKeyWait() {
  if (!TerminationRequested()) return false;
  if (!SignalsHeld()) EndOnRequest(RequestedSignal());
  return true;
}

void InstallTerminationHook(TerminationHook hook) { gHook = hook; }

std::string RunTerminationHook(int signal) {
  if (gRan) return {};
  gRan = true;
  for (const TerminationCleanup cleanup : gCleanups) {
    if (cleanup != nullptr) cleanup();
  }
  return gHook != nullptr ? gHook(signal) : std::string();
}

void InstallTerminationCleanup(TerminationCleanup cleanup) {
  if (std::find(gCleanups.begin(), gCleanups.end(), cleanup) != gCleanups.end()) return;
  const auto free = std::find(gCleanups.begin(), gCleanups.end(), nullptr);
  if (free != gCleanups.end()) *free = cleanup;
}

void InstallTerminalRestore(TerminalRestore restore) { gRestore = restore; }

void EndOnRequest(int signal) {
  const std::string notice = RunTerminationHook(signal);
  if (gRestore != nullptr) gRestore();
  if (!notice.empty()) {
    const std::string line = notice + "\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
  }
  _exit(128 + signal);
}

void ResetTerminationState() {
  gRequest.store(0);
  gHolds = 0;
  gHook = nullptr;
  gRestore = nullptr;
  gRan = false;
  gCleanups.fill(nullptr);
}

}  // namespace vexa::platform
