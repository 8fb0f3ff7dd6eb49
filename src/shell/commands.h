// The commands of the main menu, one per choice key, and the save the exit question runs.
#pragma once

#include <cstdint>

namespace vexa::shell {

// Runs the command of a main-menu choice ('1'..'9'); a choice whose command is not part of
// the program returns at once. '0' and ESC are handled by the menu itself. Save (4) runs with
// the ending signals held: one that comes meanwhile ends the program once the save is over.
void RunMenuCommand(std::uint8_t choice);

// Saves the catalogue for the exit question. True when the catalogue is safe on disk
// afterwards (saved, or nothing to save); false when the save did not complete. Holds the
// ending signals as the menu's save does.
bool SaveBeforeExit();

}  // namespace vexa::shell
