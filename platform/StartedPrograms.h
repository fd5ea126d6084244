// The outside programs this process started and has not reaped yet, kept where a signal handler
// can reach them, so that a process told to end takes its programs (with their process groups)
// along instead of leaving them to run on without anyone to end them.
#pragma once

#include <sys/types.h>

namespace Platform {

// Remembers a started program by what a kill takes: its pid, or -pid for its process group.
// False when as many programs as a process may run at once are remembered already.
bool RememberStartedProgram(pid_t target) noexcept;
// Forgets it; called before its pid is reaped, while the id cannot belong to another process.
void ForgetStartedProgram(pid_t target) noexcept;
// SIGKILL to every remembered program. Safe in a signal handler.
void KillStartedPrograms() noexcept;

// From now on SIGTERM, SIGINT and SIGHUP end this process at once, with exit status 128 + the
// signal's number, after KillStartedPrograms. Throws std::system_error when a handler cannot be set.
void EndWithStartedProgramsOnSignals();

} // namespace Platform
