// Requests to end the program: the signals that end a terminal program, caught and noted, acted
// on from ordinary code (a key wait, or the end of held work), never inside a signal handler.
#pragma once

#include <csignal>
#include <string>

namespace vexa::platform {

// ---- The request ------------------------------------------------------------------------------

// The signals that end a terminal program: SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
// SIGALRM and SIGPIPE. In the full-screen program Ctrl+C is a key (raw mode), so SIGINT comes
// only from outside.
bool IsEndingSignal(int signal);

// Catches every ending signal that whoever started the program did not ignore (nohup keeps
// SIGHUP ignored). The handler only notes the first as the request; later ones change nothing,
// so a second or third signal never cuts short what the first set going. A SIGPIPE that a
// write of the program itself raised (its reader went away; the write gives EPIPE) is no request.
// Interrupted calls are restarted, except waits (poll, sleeps), which return early.
void CatchEndingSignals();
// Puts back the actions that were there before CatchEndingSignals.
void ReleaseEndingSignals();

// Notes a request as if `signal` had come (the terminal, when its input is gone: SIGHUP).
// The first request stays.
void RequestTermination(int signal);
// True once a request has been noted; the signal of the first one, or 0.
bool TerminationRequested();
int RequestedSignal();

// ---- Held work --------------------------------------------------------------------------------

// Holds requests while work that must not be cut short runs (a save, a walk, a report): the
// request is noted but the program does not end until the outermost hold ends. Held work looks
// at TerminationRequested() at its safe points and stops there (a save completes; a walk or a
// report is abandoned). A key wait with a request held gives ESC at once and KeyWaiting is
// false, so hold only work whose every key wait ends on ESC. When the outermost hold ends with a
// request, the program ends there (EndOnRequest). Holds nest; use them on the stack only.
class HoldSignals {
 public:
  HoldSignals();
  ~HoldSignals();
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;
};

// True while any hold is in place.
bool SignalsHeld();
// True when held work must stop at its next safe point: a request came while it is held.
bool HeldWorkStopping();

// Asked by every key wait before it waits (and again while it waits). False when there is no
// request. With one and no hold, ends the program there (never returns). With one held, true:
// the wait gives ESC at once.
bool StopKeyWait();

// ---- The end ----------------------------------------------------------------------------------

// Work to do before the program ends on a request (the shell saves unsaved work). Runs with the
// terminal still in full-screen mode and must not draw; the text it returns, unless empty, is
// printed on stderr once the terminal has been restored.
using TerminationHook = std::string (*)(int signal);

// Installs the hook (nullptr removes it). Call before the first key wait.
void InstallTerminationHook(TerminationHook hook);
// Runs the installed cleanups, then the hook, at most once per run of the program; later calls
// give "".
std::string RunTerminationHook(int signal);

// Work of the platform layer itself before the program ends on a request (ending the commands
// it started), run by RunTerminationHook before the hook. Installing one twice keeps one; at
// most four are kept.
using TerminationCleanup = void (*)();
void InstallTerminationCleanup(TerminationCleanup cleanup);

// How the terminal leaves full-screen mode (nullptr: it is not in it).
using TerminalRestore = void (*)();
void InstallTerminalRestore(TerminalRestore restore);

// The end on a request: the cleanups and the hook, the terminal restored, the hook's text on
// stderr, exit status 128 + signal. Called from ordinary code only.
[[noreturn]] void EndOnRequest(int signal);

// No request, no hold, no hook, cleanup or terminal restore, the hook not yet run: as at
// start-up (for tests). Leaves the signal actions alone.
void ResetTerminationState();

}  // namespace vexa::platform
