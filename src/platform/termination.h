// The program-wide hook for a request to end (SIGTERM, SIGHUP, or a terminal that went away):
// the terminal runs it from ordinary code at its next key wait, never inside a signal handler.
#pragma once

#include <string>

namespace vexa::platform {

// Work to do before the program ends on such a request (the shell saves unsaved work). Runs
// with the terminal still in full-screen mode and must not draw; the text it returns, unless
// empty, is printed on stderr once the terminal has been restored.
using TerminationHook = std::string (*)(int signal);

// Installs the hook (nullptr removes it). Call before the first key wait.
void InstallTerminationHook(TerminationHook hook);
// True when a hook is installed. Safe inside a signal handler.
bool TerminationHookInstalled();
// Runs the installed cleanups, then the hook, at most once per run of the program; later calls
// give "".
std::string RunTerminationHook(int signal);

// Work of the platform layer itself before the program ends on such a request (ending the
// commands it started), run by RunTerminationHook before the hook. Installing one twice keeps
// one; at most four are kept.
using TerminationCleanup = void (*)();
void InstallTerminationCleanup(TerminationCleanup cleanup);

}  // namespace vexa::platform
