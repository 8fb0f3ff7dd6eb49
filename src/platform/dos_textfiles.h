// Text files and devices: assign a name, create or open for reading, read lines and numbers,
// write text and CR LF line ends, close. Failures leave the pending I/O result.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_devices.h"

namespace vexa::dos {

enum class TextMode { Closed, Input, Output };
enum class TextTarget { File, Console, Null, Device };

// A text file variable. Not copyable; a variable still open when it ends is closed without
// reporting. Bytes are code page 437 as stored: nothing is converted.
struct TextFile {
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  std::string name;  // as assigned
  bool hostName = false;  // name is a host path (AssignHostText), never a device
  TextMode mode = TextMode::Closed;
  TextTarget target = TextTarget::File;
  int fd = -1;
  DeviceStream device;
  std::string buffer;  // input read ahead
  std::size_t position = 0;
  bool endOfInput = false;
};

// Gives the variable its name (a file path or a device name); an open variable is closed first.
void AssignText(TextFile& file, std::string_view name);
// Gives the variable a host path outside the drive map (the settings directory); it is then
// opened, read, written and closed as a file with a DOS name is, with the same codes.
void AssignHostText(TextFile& file, std::string_view hostPath);

// Opens the assigned file for reading. Codes: 2 or 3 missing, 5 a directory, a device, or no
// read access. An open variable is closed first.
bool ResetText(TextFile& file);

// Creates the assigned file (replacing its content) or opens the device for writing. Codes:
// 3 the directory missing or a name DOS cannot hold, 5 a read-only file or a directory, 150,
// 101. A device always opens; its target is opened at the first write (see DeviceStream).
bool RewriteText(TextFile& file);

// Opens the assigned file for writing after its last byte, creating it when missing (a device
// opens as with RewriteText). Codes as RewriteText; nothing already in the file is changed.
bool AppendText(TextFile& file);

// Reads the next line without its line end (CR LF or LF). At the end of the file: false, the
// line empty and code 100. 103 when not open, 104 when open for writing.
bool ReadLine(TextFile& file, std::string& line);
// The same keeping at most maxLength characters of the line: the rest of a longer line is read
// past and dropped (a CR just before the LF of a line that long is part of the rest). Each byte
// of the file is looked at once and the memory used stays small, however long the line.
bool ReadLine(TextFile& file, std::string& line, std::size_t maxLength);
// Reads the next line as a decimal integer (blanks around it allowed): 106 when it is none.
bool ReadNumber(TextFile& file, long& value);
// True when no byte is left to read (also when not open for reading).
bool EofText(TextFile& file);

// Writes the text. Nothing happens while a code is pending (false). Codes: 103 not open,
// 105 open for reading, 101 disk full (what could not be written is reported, never dropped
// silently), 159/160/152 for devices. CON writes onto the emulated screen.
bool WriteText(TextFile& file, std::string_view text);
// Ends the line: CR LF (on CON the console's line end). As WriteText for the rest.
bool WriteLineEnd(TextFile& file);
// WriteText then WriteLineEnd.
bool WriteLine(TextFile& file, std::string_view text);

// Ends the current job of a printer or serial device (its command reads the rest and is waited
// for, within a bound: EndDeviceJob); the device stays open and the next write starts a new
// job. Other variables: nothing.
bool EndPrintJob(TextFile& file);

// The same in steps for a caller that reads keys meanwhile (a printer report). While
// PrintJobBusy the device has not taken all output yet: AwaitPrintJob waits at most
// `milliseconds` for it. FinishPrintJob is one step of ending the job (see FinishDeviceJob);
// AbandonPrintJob gives the job up at once. A failure leaves its code pending (false). For
// other variables the job is always finished and nothing is busy.
bool PrintJobBusy(const TextFile& file);
bool AwaitPrintJob(TextFile& file, int milliseconds);
bool FinishPrintJob(TextFile& file, int milliseconds, bool& finished);
void AbandonPrintJob(TextFile& file);

// Closes the variable, also while a code is pending. Code 103 when it was not open; a device's
// job is ended (160 when its command failed).
bool CloseText(TextFile& file);

}  // namespace vexa::dos
