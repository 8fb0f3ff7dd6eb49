// DOS device names as text outputs (CON, NUL, LPT1-3, COM1-2) and where their output goes on
// the host: the emulated screen, a file or device path, or a pipe into a command; printer status.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_host.h"
#include "platform/pipe_commands.h"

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
// command gets only the output of one job; files are appended to. No call waits for the target
// for long: what a slow target cannot take yet is queued, and the caller waits for it in steps
// (AwaitDevice, FinishDeviceJob) between which it can read keys.
struct DeviceStream {
  std::string target;  // as DeviceTarget gave it when the device was opened
  int fd = -1;         // a file or device target, non-blocking
  PipeCommand command; // a "|command" target while its job runs
  bool characterDevice = false;
  std::string queued;  // output written that the target has not taken yet
};

// Writes `text`, opening the target first when needed: what the target takes at once is
// written, the rest queued behind what is queued already. Returns 0 or the code of the
// failure: 152 no target, 3 a directory of the target's path is missing, 5 the target cannot
// be opened, 159 printer out of paper, 160 device write fault (the command ended or stopped
// reading; it never raises SIGPIPE), 101 a full disk.
int WriteDevice(DeviceStream& stream, std::string_view text);
// True while output is queued: the writer should AwaitDevice before it writes more.
bool DeviceBusy(const DeviceStream& stream);
// Waits at most `milliseconds` (less when a signal arrives) for the target to take queued
// output and writes what it takes. 0 or a code as WriteDevice.
int AwaitDevice(DeviceStream& stream, int milliseconds);
// One step of ending the job, waiting at most `milliseconds`: the queue is written out; a
// command then has to read all it was sent, its input is closed, and it has to end. `finished`
// tells that the job is over (also after a failure). 0, or 160 when the command ended without
// reading everything or failed (exit status not 0), or a code as WriteDevice.
int FinishDeviceJob(DeviceStream& stream, int milliseconds, bool& finished);
// Gives the job up: queued output is dropped and a command is stopped (StopPipeCommand: it
// gets the end of its input, then SIGTERM and SIGKILL when it does not end), within about two
// grace times of kCommandGraceMs.
void AbandonDeviceJob(DeviceStream& stream);
// Ends the job without help from the caller: FinishDeviceJob for up to kCommandGraceMs, then
// AbandonDeviceJob. 0, or 160 when the job could not be finished in that time, or as above.
int EndDeviceJob(DeviceStream& stream);

}  // namespace vexa::dos
