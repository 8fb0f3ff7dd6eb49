// The closing half of the owning file descriptor, kept out of the header so that its users do
// not see the POSIX headers.
#include "platform/unique_fd.h"

#include <unistd.h>

namespace vexa::dos {

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd < 0 ? -1 : fd;
}

}  // namespace vexa::dos
