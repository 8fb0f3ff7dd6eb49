// The configuration: reading VEXA.CFG at start-up (with the automatic load), the
// configuration screen of menu choice 9, and saving VEXA.CFG.
#pragma once

namespace vexa::shell {

// Start-up: the settings from VEXA.CFG in the current directory (defaults when it is missing
// or a line cannot be read), the last drive letter, the print device, the automatic load,
// and the start-up directory made current again.
void ReadConfiguration();

// Menu choice 9.
void ConfigurationScreen();

// Writes the six lines of VEXA.CFG into the current directory; errors are shown.
void SaveConfiguration();

}  // namespace vexa::shell
