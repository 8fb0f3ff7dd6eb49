// DOS device names as text outputs (CON, NUL, LPT1-3, COM1-2) and where their output goes on
// the host: the emulated screen, a file or device path, or a pipe into a command; printer status.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_host.h"

namespace vexa::dos {

enum class DeviceKind { Console, Null, Printer, Serial };
struct Device {
  DeviceKind kind = DeviceKind::Console;
  int number = 0;  // 0 for LPT1 and COM1
  friend bool operator==(const Device&, const Device&) = default;
};

// The device a name stands for, compared without case, trailing blanks and a trailing colon
// ignored ("CON " and "lpt1:" are devices). PRN is LPT1 and AUX is COM1. None for file names.
std::optional<Device> DeviceFromName(std::string_view name);

// Where a printer or serial device writes: VEXA_LPTn / VEXA_COMn as the host has them, else
// "|lp" for LPT1 when lp is on the PATH, /dev/ttyS0 and /dev/ttyS1 for COM1 and COM2; empty
// when the device has nowhere to write.
std::string DeviceTarget(const Host& host, Device device);

// The BIOS printer status of printer `printer` (0 for LPT1): 90h (not busy, selected) when its
// target can be opened (for "|command": the command is on the PATH), 08h (I/O error) when it
// cannot, 30h when the printer has no target at all.
std::uint8_t PrinterStatus(int printer);
constexpr std::uint8_t kPrinterReady = 0x90;

// The host side of an open printer or serial device. Its target is opened at the first write
// after the device was opened or a job ended, so opening a device never fails by itself and a
// command gets only the output of one job; files are appended to.
struct DeviceStream {
  std::string target;  // as DeviceTarget gave it when the device was opened
  int fd = -1;
  pid_t pid = -1;      // the command of a "|command" target while it runs
  bool characterDevice = false;
};

// Writes all of `text`, opening the target first when needed. Returns 0 or the code of the
// failure: 152 no target, 3 a directory of the target's path is missing, 5 the target cannot
// be opened, 159 printer out of paper, 160 device write fault (the command went away; it
// never raises SIGPIPE), 101 a full disk.
int WriteDevice(DeviceStream& stream, std::string_view text);
// Closes the target and waits for its command: 0, or 160 when the command failed.
int EndDeviceJob(DeviceStream& stream);

}  // namespace vexa::dos
