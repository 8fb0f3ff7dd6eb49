// The print device: PrinterStream opened and closed on the device the settings name.
#include "reports/print_device.h"

#include "settings/settings.h"

namespace vexa::reports {

dos::TextFile PrinterStream;

std::string_view DeviceName() {
  const int device = (settings::config.PrintDevice >= 1 && settings::config.PrintDevice <= static_cast<int>(kDeviceNames.size()))
                         ? settings::config.PrintDevice
                         : settings::Config{}.PrintDevice;
  return kDeviceNames[static_cast<std::size_t>(device - 1)];
}

void OpenPrintDevice() {
  dos::AssignText(PrinterStream, DeviceName());
  dos::RewriteText(PrinterStream);
}

void ClosePrintDevice() { dos::CloseText(PrinterStream); }

}  // namespace vexa::reports
