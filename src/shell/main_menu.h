// The program's frame: start-up state, the program header, the main menu with its status
// panel and command loop, the exit question and the leaving screen.
#pragma once

#include <string>
#include <string_view>

namespace vexa::shell {

// The version line of the program header, also part of `vexa --version`.
inline constexpr std::string_view kVersionLine = "Vexa  Version 1.00   7/10/88";

// Start-up: clears the catalogue, installs the heap-error handler, takes the heap mark and
// remembers the start-up drive and directory. The console and the DOS host must be set up.
void StartProgram();

// Runs the main menu until the user leaves, then draws the leaving screen. Returns the exit
// code (0).
int RunMainMenu();

// The framed program header on rows 1-4: version line and credits line, centred.
void DrawProgramHeader();

// Asks the save question before leaving. Returns true when the program may leave.
bool ExitPrompt();

// The leaving screen: print device closed, start-up directory current, the screen cleared
// with the program header left on it and the cursor on row 5.
void LeaveProgram();

}  // namespace vexa::shell
