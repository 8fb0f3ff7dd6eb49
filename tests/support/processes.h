// Looking at processes a test started through the program (a printing command): whether one
// still exists or is a zombie, and its number from a file it wrote.
#pragma once

#include <sys/types.h>

#include <string>

namespace vexa::support {

// The state letter of a process from /proc ('Z' for a zombie, 'S' sleeping, ...), or 0 when no
// such process exists.
char ProcessState(pid_t pid);

// True once the process is gone or a zombie (it has ended, whoever reaps it), polling for up
// to `milliseconds`.
bool EndsWithin(pid_t pid, int milliseconds);

// The process number a command wrote into the file (its first line), waiting up to two seconds
// for the file to appear; -1 when it never did.
pid_t WaitForPidFile(const std::string& path);

// A setup for RunInChild: the child is ended by SIGALRM after `seconds`, so a body that hangs
// fails the test instead of holding the whole run.
std::string EndChildAfter(unsigned seconds);

}  // namespace vexa::support
