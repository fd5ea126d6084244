#include "platform/ChildProcess.h"

#include "platform/SpawnObjects.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Platform {
namespace {

std::string ErrorText(int code)
{
    char buffer[256] = {};
    return ::strerror_r(code, buffer, sizeof buffer);
}

// The status once the child ended; false while it runs.
bool Reaped(pid_t pid, int& status, int flags)
{
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, flags);
        if (done == pid) {
            return true;
        }
        if (done == 0) {
            return false;
        }
        if (errno != EINTR) {
            status = -1;
            return true;
        }
    }
}

} // namespace

ChildOutcome RunProgram(const std::vector<std::string>& words, std::chrono::milliseconds limit)
{
    ChildOutcome outcome;
    if (words.empty() || words.front().empty()) {
        outcome.startError = ErrorText(ENOENT);
        return outcome;
    }
    std::vector<std::string> copies = words;
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& word : copies) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    SpawnAttributes attributes;

    pid_t pid = -1;
    const int failed =
        ::posix_spawnp(&pid, argv.front(), actions.get(), attributes.get(), argv.data(), environ);
    if (failed != 0) {
        outcome.startError = ErrorText(failed);
        return outcome;
    }
    outcome.started = true;

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    while (!Reaped(pid, status, WNOHANG)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            Reaped(pid, status, 0);
            outcome.timedOut = true;
            return outcome;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    if (status != -1 && WIFEXITED(status)) {
        outcome.exited = true;
        outcome.exitCode = WEXITSTATUS(status);
    }
    return outcome;
}

} // namespace Platform
