// The result codes of the DOS layer, in one place: DOS error codes (2-80), the file layer's own
// codes (100-106) and 150 plus a critical-error number for hardware failures.
#pragma once

namespace vexa::dos {

constexpr int kNoError = 0;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInvalidDrive = 15;
constexpr int kNotSameDevice = 17;
constexpr int kNoMoreFiles = 18;
constexpr int kFileExists = 80;  // create-new: the name is taken

constexpr int kDiskReadError = 100;      // read failed, or read past the end of a file
constexpr int kDiskWriteError = 101;     // write failed: disk full or file too large
constexpr int kFileNotOpen = 103;
constexpr int kFileNotOpenForInput = 104;
constexpr int kFileNotOpenForOutput = 105;
constexpr int kInvalidNumericFormat = 106;

constexpr int kWriteProtected = 150;     // critical error 0
constexpr int kDriveNotReady = 152;      // critical error 2
constexpr int kPrinterOutOfPaper = 159;  // critical error 9
constexpr int kDeviceWriteFault = 160;   // critical error 10

// What an operation was doing when the host failed; decides the code of a host error that
// has no code of its own (an unexpected errno while reading is a read error, and so on).
enum class Operation { Open, Read, Write, Other };

// The code for a host errno. ENOENT gives 2: a caller that knows a directory of the path is
// missing reports 3 itself.
int CodeFromErrno(int error, Operation operation);

// The same for a character device or a pipe (a printer or serial port): a full device is a
// printer out of paper, an I/O error or a reader that went away is a device write fault.
int DeviceCodeFromErrno(int error, Operation operation);

}  // namespace vexa::dos
