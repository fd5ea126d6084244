// Running an outside program without a shell and waiting for it within a time limit. The program
// gets /dev/null as input, no descriptor above 2, default signal handling and an empty signal
// mask; its output and error streams are this process's, or pipes read into the outcome. Work of
// this process that must be ended at a limit without harm to it runs the same way in a child
// forked from it.
#pragma once

#include "platform/UniqueFd.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Platform {

struct ChildOutcome
{
    bool started = false;  // false: startError holds the reason
    bool timedOut = false; // ended by this process at the time limit
    bool exited = false;   // ended normally (not by a signal)
    int exitCode = -1;     // when exited
    std::string startError;
    std::string output; // standard output, when captured
    std::string errors; // standard error, when captured

    bool Succeeded() const { return started && !timedOut && exited && exitCode == 0; }
};

// What to start and how.
struct ProgramRun
{
    std::vector<std::string> words; // words[0] is looked up in PATH when it holds no "/"
    // The whole environment of the program as "NAME=value" entries; unset: this process's.
    std::optional<std::vector<std::string>> environment;
    bool captureOutput = false; // collect standard output and error into the outcome
    // The program leads a process group of its own, and whatever of that group is left when the
    // program ends, reaches its limit or its object goes is killed with it.
    bool ownProcessGroup = false;
};

// Work done in a child forked from this process (no program started): its exit status. It writes
// what its parent is to learn on the descriptor given, whose bytes become the outcome's output.
using ForkedWork = std::function<int(int report)>;

// A started program. Finish waits for it; a program still running when the object goes is
// killed (with its process group when it has one) and reaped. One thread uses an object. Until it
// is reaped the program is remembered (StartedPrograms.h), so that a process that ends on a signal
// kills it first; a process can run 64 at once, beyond that a program does not start.
class RunningProgram
{
public:
    // Never throws for a program that cannot be started: Finish then answers started == false.
    explicit RunningProgram(const ProgramRun& run);
    // Forks this process; the child runs work and ends with _exit and its answer (1 when it
    // throws), running no destructor or exit handler of this process. The child leads a process
    // group of its own (killed whole as a program's is), ends on SIGTERM, SIGINT and SIGHUP with an
    // empty signal mask, keeps this process's descriptors and sees its memory as it was at the
    // fork, shared until either writes to it, within the same address-space limit. Only the
    // calling thread goes on in the child: a lock that another thread held at the fork stays held
    // there, so call this only while no other thread may hold one that the work takes.
    explicit RunningProgram(const ForkedWork& work);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Waits until the program ends or the deadline passes (then kills it by its pid and reaps it).
    // Once only.
    ChildOutcome Finish(std::chrono::steady_clock::time_point deadline);

private:
    // Remembers the started child and opens its pidfd; false (the child killed and reaped) when
    // no more can be remembered.
    bool Remember();
    void Drain(int index);
    // What a kill takes: the program's pid, or -pid for its whole group.
    pid_t Target() const;
    // SIGKILL to the program, or to its whole group; its pid is not reaped yet, so neither id can
    // belong to another process.
    void Kill() const;
    // Waits for the end (blocking or not) and reaps the program; false while it runs. Its group is
    // killed while the ended program still holds the group's id.
    bool Reap(int& status, bool block);

    ChildOutcome outcome_;
    pid_t pid_ = -1;
    bool ownGroup_ = false;
    TealProxy::UniqueFd pidFd_;    // readable once the program ended; invalid where the kernel has none
    TealProxy::UniqueFd pipes_[2]; // read ends of standard output and error while captured
};

// Starts words[0] with words as its argument vector and waits for it; after limit it is killed by
// its pid and reaped. An empty vector does not start.
ChildOutcome RunProgram(const std::vector<std::string>& words, std::chrono::milliseconds limit);
ChildOutcome RunProgram(const ProgramRun& run, std::chrono::milliseconds limit);

} // namespace Platform
