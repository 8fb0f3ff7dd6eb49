// The main menu: the menu with its status panel and the command loop, from the first pass
// (which reads the configuration) to the leaving screen.
#pragma once

namespace vexa::shell {

// Runs the main menu until the user leaves, then draws the leaving screen. Returns the exit
// code (0). StartProgram (shell/exit.h) must have run.
int RunMainMenu();

}  // namespace vexa::shell
