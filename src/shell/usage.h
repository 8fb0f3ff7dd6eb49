// The command line: the usage text with the environment the program reads, the version line,
// and the decision between starting the program, printing help or the version, and refusing.
#pragma once

#include <optional>
#include <string_view>

namespace vexa::shell {

// The package version; the build checks that it matches the project version.
inline constexpr std::string_view kPackageVersion = "1.0.0";

// The copyright holder and year, as LICENSE states them (the build checks that it does).
inline constexpr std::string_view kCopyright = "2026 The Vexa developers";

// Exit status for a command line the program does not accept.
inline constexpr int kUsageExitStatus = 2;

// Looks at the arguments before anything else happens. No arguments: empty, the program
// runs. "--help" (or "-h") alone: the help text (synopsis, options, environment variables,
// files) goes to standard output; "--version" (or "-V") alone: the line
// "vexa 1.0.0 (Vexa  Version 1.00   7/10/88)", then the copyright line and the licence.
// Either gives 0, or 1 when standard output cannot be written. Anything else: the argument
// that was not accepted and the synopsis go to standard error, and the result is
// kUsageExitStatus.
std::optional<int> HandleCommandLine(int argc, const char* const* argv);

// True for `vexa --large`, which HandleCommandLine lets run full screen in the large profile.
bool LargeProfileRequested(int argc, const char* const* argv);

}  // namespace vexa::shell
