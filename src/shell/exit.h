// The program's start and end: start-up state, the save question before leaving, and the
// leaving screen.
#pragma once

namespace vexa::shell {

// Start-up: clears the catalogue, installs the heap-error handler, takes the heap mark and
// remembers the start-up drive and directory. The console and the DOS host must be set up.
void StartProgram();

// Asks the save question before leaving. Returns true when the program may leave.
bool ExitPrompt();

// The leaving screen: print device closed, start-up directory current, the screen cleared
// with the program header left on it and the cursor on row 5.
void LeaveProgram();

}  // namespace vexa::shell
