// The configuration: reading VEXA.CFG at start-up (with the automatic load), the
// configuration screen of menu choice 9, saving VEXA.CFG, and the print device.
#pragma once

#include <array>
#include <string_view>

#include "platform/dos.h"

namespace vexa::shell {

// The print devices by PrintDevice 1..6; each name is exactly four characters.
constexpr std::array<std::string_view, 6> kDeviceNames{"CON ", "LPT1", "LPT2", "LPT3", "COM1", "COM2"};

// The text output open on the print device; printed reports go to it. Open from start-up
// until the program leaves, reopened on every visit of the configuration screen.
extern dos::TextFile PrinterStream;

// Start-up: the settings from VEXA.CFG in the current directory (defaults when it is missing
// or a line cannot be read), the last drive letter and the print device. Draws nothing but
// the error box of a line that cannot be read. The main menu is drawn in these settings next.
void ReadConfiguration();

// Start-up, once the main menu is on the screen: the automatic load of the default catalogue
// and its sort state as AutoLoad says (its message box and errors over the menu), then the
// start-up directory made current again.
void LoadAtStartup();

// Menu choice 9.
void ConfigurationScreen();

// Writes the six lines of VEXA.CFG into the current directory; errors are shown.
void SaveConfiguration();

// The name of the configured print device.
std::string_view DeviceName();

// Opens PrinterStream on the configured device; an error stays pending for the next IoFailed.
void OpenPrintDevice();
void ClosePrintDevice();

}  // namespace vexa::shell
