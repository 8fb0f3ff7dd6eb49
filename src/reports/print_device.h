// The print device printed reports go to: the device names by setting, and the text output
// open on the configured one.
#pragma once

#include <array>
#include <string_view>

#include "platform/dos.h"

namespace vexa::reports {

// The print devices by PrintDevice 1..6; each name is exactly four characters.
constexpr std::array<std::string_view, 6> kDeviceNames{"CON ", "LPT1", "LPT2", "LPT3", "COM1", "COM2"};

// The text output open on the print device; printed reports go to it. Opened at start-up and
// closed when the program leaves (the shell), reopened on every visit of the configuration
// screen; the reports only write to it.
extern dos::TextFile PrinterStream;

// The name of the configured print device (the default device's for a PrintDevice out of range).
std::string_view DeviceName();

// Opens PrinterStream on the configured device; an error stays pending for the next IoFailed.
void OpenPrintDevice();
void ClosePrintDevice();

}  // namespace vexa::reports
