// Running an outside program without a shell and waiting for it within a time limit. The program
// gets /dev/null as input, this process's output and error streams, no other descriptor, default
// signal handling and an empty signal mask.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace Platform {

struct ChildOutcome
{
    bool started = false;  // false: startError holds the reason
    bool timedOut = false; // ended by this process at the time limit
    bool exited = false;   // ended normally (not by a signal)
    int exitCode = -1;     // when exited
    std::string startError;

    bool Succeeded() const { return started && !timedOut && exited && exitCode == 0; }
};

// Starts words[0] (looked up in PATH when it holds no "/") with words as its argument vector and
// waits for it; after limit it is killed by its pid and reaped. An empty vector does not start.
ChildOutcome RunProgram(const std::vector<std::string>& words, std::chrono::milliseconds limit);

} // namespace Platform
