// Permission bits of the files the program writes, on file systems that may keep none (FAT,
// exFAT, many FUSE ones): there a refused mode change is no failure of the write.
#pragma once

#include <sys/types.h>

namespace vexa::dos {

// Sets the permission bits of a file the program has just created itself (so it is the file's
// owner), through the fault switch (kind ChangeMode). A refusal that means the file system keeps
// no modes (ENOSYS, EPERM, EOPNOTSUPP or ENOTSUP) counts as done: the file keeps the mode the file
// system gives it, and 0 is returned. Any other failure is -1 with errno set.
int SetCreatedFileMode(int fd, mode_t mode);

}  // namespace vexa::dos
