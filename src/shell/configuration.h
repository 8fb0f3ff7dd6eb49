// The configuration: reading VEXA.CFG at start-up (with the automatic load), the
// configuration screen of menu choice 9, and saving VEXA.CFG.
#pragma once

namespace vexa::shell {

// Start-up: the settings from VEXA.CFG in the current directory (defaults when it is missing
// or a line cannot be read), the last drive letter and the print device. Draws nothing but
// the error box of a line that cannot be read. The main menu is drawn in these settings next.
void ReadConfiguration();

// The settings alone from VEXA.CFG in the current directory, as ReadConfiguration reads them
// (defaults when it is missing; a line that cannot be read is shown, then the defaults hold).
// For the subcommands, which need the settings but neither a drive count nor a print device.
void ReadSettingsFile();

// Start-up, once the main menu is on the screen: the automatic load of the default catalogue
// and its sort state as AutoLoad says (its message box and errors over the menu), then the
// start-up directory made current again.
void LoadAtStartup();

// Menu choice 9.
void ConfigurationScreen();

// Writes the six lines of VEXA.CFG into the current directory; errors are shown.
void SaveConfiguration();

}  // namespace vexa::shell
