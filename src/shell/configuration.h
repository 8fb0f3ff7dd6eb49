// The configuration: reading VEXA.CFG at start-up (with the automatic load), the
// configuration screen of menu choice 9, and saving VEXA.CFG.
#pragma once

namespace vexa::shell {

// Where VEXA.CFG is kept. The start-up directory when it holds one at start-up (or when the
// host has no settings directory); otherwise the settings directory ($XDG_CONFIG_HOME/vexa,
// ~/.config/vexa: dos::HostOptions::configDirectory). Program-wide; set by ReadConfiguration,
// read by SaveConfiguration, so the file is written back where it was read.
enum class ConfigPlace { StartupDirectory, SettingsDirectory };
extern ConfigPlace ConfigFilePlace;

// ConfigFilePlace back to the start-up directory, as before the configuration is read.
void ResetConfigurationState();

// Start-up (the start-up directory current): chooses ConfigFilePlace, then the settings from
// VEXA.CFG there (defaults when it is missing or a line cannot be read), the last drive letter
// and the print device. Draws nothing but the error box of a line that cannot be read. The main
// menu is drawn in these settings next.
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

// Writes the six lines of VEXA.CFG where ConfigFilePlace says, whatever directory is current,
// making the settings directory when it is missing; errors are shown.
void SaveConfiguration();

}  // namespace vexa::shell
