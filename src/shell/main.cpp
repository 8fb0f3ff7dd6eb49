// The program: a subcommand when the first argument names one; otherwise the terminal checked,
// the DOS host from the environment, the ncurses terminal, then the shell.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "catalog/limits.h"
#include "catalog/recovery_copy.h"
#include "console/colours.h"
#include "cli/command_line.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/ncurses_terminal.h"
#include "platform/terminal_check.h"
#include "platform/termination.h"
#include "shell/configuration.h"
#include "shell/exit.h"
#include "shell/main_menu.h"
#include "shell/usage.h"

namespace {

// The rows the leaving screen keeps (the program header) printed on the normal screen, so
// they stay above the shell prompt once the full-screen mode has ended.
void PrintLeavingScreen(const vexa::platform::ScreenImage& cells, int rows) {
  for (int r = 1; r <= rows; ++r) {
    std::string line;
    for (int c = 1; c <= vexa::platform::kScreenColumns; ++c) {
      line += vexa::platform::Cp437ToUtf8(cells[vexa::platform::CellOffset(c, r)]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A subcommand runs without the terminal, on the shell's own start-up and settings.
  if (argc >= 2 && vexa::cli::IsSubcommand(argv[1])) {
    const vexa::cli::Environment environment{vexa::dos::OptionsFromEnvironment(), vexa::shell::StartProgram,
                                             vexa::shell::ReadSettingsFile, stdout, stderr,
                                             std::getenv("VEXA_LIMITS"), vexa::platform::OutputIsTerminal()};
    return vexa::cli::RunSubcommand(argc, argv, environment);
  }
  if (const std::optional<int> status = vexa::shell::HandleCommandLine(argc, argv)) return *status;
  // The profile is settled before the terminal is touched: an unknown one is refused plainly.
  std::string refusal;
  const std::optional<vexa::catalog::LimitsProfile> profile = vexa::catalog::ChosenLimitsProfile(
      std::getenv("VEXA_LIMITS"), vexa::shell::LargeProfileRequested(argc, argv), refusal);
  if (!profile) {
    std::fprintf(stderr, "vexa: %s\n", refusal.c_str());
    return vexa::shell::kUsageExitStatus;
  }
  vexa::catalog::UseLimits(*profile);
  // Refused before curses touches the terminal, which stays as it was.
  if (const std::string refusal = vexa::platform::TerminalRefusal(); !refusal.empty()) {
    std::fprintf(stderr, "vexa: %s\n", refusal.c_str());
    return 1;
  }
  vexa::dos::InstallHost(vexa::dos::MakeHostFromEnvironment());
  vexa::console::NoColour = vexa::console::NoColourRequested(std::getenv("NO_COLOR"));
  int status = 0;
  vexa::platform::ScreenImage last{};
  {
    vexa::platform::NcursesTerminal terminal(!vexa::console::NoColour);
    if (!terminal.Started()) {
      std::fprintf(stderr, "vexa: the terminal could not be set up for full-screen use\n");
      return 1;
    }
    vexa::crt::AttachTerminal(&terminal);
    // Any ending signal or a vanished terminal keeps unsaved work as a recovery copy first.
    vexa::platform::InstallTerminationHook(vexa::catalog::RecoverOnTermination);
    vexa::shell::StartProgram();
    status = vexa::shell::RunMainMenu();
    last = vexa::crt::Cells();
    vexa::crt::AttachTerminal(nullptr);
  }
  PrintLeavingScreen(last, 4);
  return status;
}
