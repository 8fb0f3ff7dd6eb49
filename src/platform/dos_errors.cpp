// Host errno values turned into the DOS layer's result codes.
// One table, so every file and device operation reports the same condition the same way.
#include "platform/dos_errors.h"

#include <cerrno>

namespace vexa::dos {

namespace {

// Translates errno values by a linear search of one table, with a fallback chosen by the operation
// when no entry matches. DeviceCodeFromErrno handles a few write errors itself and passes the rest
// to CodeFromErrno.
struct ErrnoCode {
  int error;
  int code;
};

constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kFileNotFound},      {ENOTDIR, kPathNotFound},    {ENAMETOOLONG, kPathNotFound},
    {EMFILE, kTooManyOpenFiles},  {ENFILE, kTooManyOpenFiles}, {EACCES, kAccessDenied},
    {EPERM, kAccessDenied},       {EEXIST, kAccessDenied},     {EISDIR, kAccessDenied},
    {ELOOP, kAccessDenied},       {EBUSY, kAccessDenied},      {ETXTBSY, kAccessDenied},
    {EBADF, kInvalidHandle},      {EXDEV, kNotSameDevice},     {ENOSPC, kDiskWriteError},
    {EFBIG, kDiskWriteError},     {EDQUOT, kDiskWriteError},   {EROFS, kWriteProtected},
    {ENXIO, kDriveNotReady},      {ENODEV, kDriveNotReady},    {EIO, kDriveNotReady},
    {ENOMEDIUM, kDriveNotReady},
};

// Open and Other share access denied (5).
int FallbackCode(Operation operation) {
  switch (operation) {
    case Operation::Read:
      return kDiskReadError;
    case Operation::Write:
      return kDiskWriteError;
    case Operation::Open:
    case Operation::Other:
      break;
  }
  return kAccessDenied;
}

}  // namespace

// Call it only after a failure: 0 has no entry and would also come back as an error code.
int CodeFromErrno(int error, Operation operation) {
  for (const ErrnoCode& entry : kErrnoCodes) {
    if (entry.error == error) return entry.code;
  }
  return FallbackCode(operation);
}

// The write cases must precede the table, which would give 101 for ENOSPC and 152 for EIO; a read
// failing with EIO still gives 152.
int DeviceCodeFromErrno(int error, Operation operation) {
  if (operation == Operation::Write) {
    if (error == ENOSPC) return kPrinterOutOfPaper;
    if (error == EIO || error == EPIPE) return kDeviceWriteFault;
  }
  return CodeFromErrno(error, operation);
}

}  // namespace vexa::dos
