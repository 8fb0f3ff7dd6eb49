// The mode change of a newly written file, with the refusals of file systems that have no
// permission bits told apart from real failures.
#include "platform/dos_modes.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/dos_faults.h"

namespace vexa::dos {

namespace {

// The errno values of a file system that cannot keep modes at all (fchmod by the owner).
bool KeepsNoModes(int error) { return error == ENOSYS || error == EPERM || error == EOPNOTSUPP || error == ENOTSUP; }

}  // namespace

int SetCreatedFileMode(int fd, mode_t mode) {
  const bool failed = FaultInjected(FaultKind::ChangeMode) || ::fchmod(fd, mode) != 0;
  if (!failed || KeepsNoModes(errno)) return 0;
  return -1;
}

}  // namespace vexa::dos
