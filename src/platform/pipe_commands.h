// The command behind a "|command" print target: started in a process group of its own, fed
// through a pipe that never blocks the program, watched without waiting, and ended on request.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vexa::dos {

// How long a command gets to end by itself once its input has ended, and again after SIGTERM,
// before the next step. Two of them and the recovery copy fit into a second.
constexpr int kCommandGraceMs = 300;

// One running command. `input` is our end of its standard input, non-blocking (a full pipe
// makes write() fail with EAGAIN instead of waiting); -1 once closed. `pid` is the command's
// process, -1 once it has been reaped (`ended`, with its wait status in `status`, -1 when it
// was reaped elsewhere). `group` is its process group, kept until the command is stopped.
struct PipeCommand {
  pid_t pid = -1;
  pid_t group = -1;
  int input = -1;
  bool ended = false;
  int status = 0;
};

// Starts "/bin/sh -c command" in a new process group, reading from a new pipe, its output and
// errors on /dev/null, SIGPIPE at its default. Returns 0 or 152 (it could not be started).
int StartPipeCommand(const std::string& command, PipeCommand& out);

// True once the command has ended; reaps it without waiting. Its wait status stays in `status`.
bool PipeCommandEnded(PipeCommand& command);

// True when the command ended by itself with exit status 0.
bool PipeCommandSucceeded(const PipeCommand& command);

// Bytes written into the command's input that it has not read yet (0 once the input is closed).
std::size_t UnreadInput(const PipeCommand& command);

// Closes our end of the input: the command reads to its end.
void CloseCommandInput(PipeCommand& command);

// Ends the command and everything left in its process group: the input is closed, then it has
// kCommandGraceMs to end, then the group gets SIGTERM, again the grace time, then SIGKILL; the
// command is reaped. Bounded in time whatever the command does.
void StopPipeCommand(PipeCommand& command);

// Ends every command still running (the program is going away): SIGTERM to each group, the
// grace time, SIGKILL. Installed as a termination cleanup by the first StartPipeCommand.
void StopAllPipeCommands();

}  // namespace vexa::dos
