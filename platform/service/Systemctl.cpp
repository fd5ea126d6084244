// Starts the service manager's client with an argument vector and waits for it.
#include "platform/service/Systemctl.h"

#include "platform/FileRead.h"
#include "platform/SpawnObjects.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp so the client inherits this process's environment.
extern char** environ;

namespace Platform::Service::Systemctl {
namespace {

int RunClient(const std::vector<std::string>& arguments, std::string* output)
{
    // words owns the strings that argv points into, so it must live until the spawn has been made.
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.emplace_back("systemctl");
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // posix_spawnp needs the argument vector ended by a null pointer.
    argv.push_back(nullptr);

    int ends[2] = {-1, -1};
    // The pipe is made only when output is wanted; otherwise both ends stay -1.
    if (output != nullptr && ::pipe2(ends, O_CLOEXEC) != 0) {
        return -1;
    }
    // The wrappers close whichever ends are still open on every return path.
    TealProxy::UniqueFd readEnd(ends[0]);
    TealProxy::UniqueFd writeEnd(ends[1]);

    FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output != nullptr) {
        ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.Get(), STDOUT_FILENO);
    } else {
        ::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);

    // The client gets default signal handling and an empty mask, whatever this process changed.
    SpawnAttributes attributes;

    pid_t pid = -1;
    // posix_spawnp searches PATH for the client; a nonzero result means no child exists, as when
    // the client is not installed.
    if (::posix_spawnp(&pid, "systemctl", actions.get(), attributes.get(), argv.data(), environ) != 0) {
        return -1;
    }
    // The parent's copy of the write end is closed before reading, else the read would never see
    // end of file while this process still holds a writer.
    writeEnd.Reset();
    if (output != nullptr) {
        std::string text;
        ReadToEnd(readEnd.Get(), text); // a failed read leaves what came before
        *output = std::move(text);
    }
    int status = 0;
    // Retried on EINTR only; any other failure returns -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    // A child ended by a signal gives -1, like one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int Run(const std::vector<std::string>& arguments)
{
    return RunClient(arguments, nullptr);
}

bool IsRunning(const std::string& serviceName)
{
    std::string state;
    // The exit status is ignored; the first line printed decides: "active\n" gives true,
    // "inactive\n" or no output at all gives false.
    RunClient({"is-active", serviceName + ".service"}, &state);
    // Without a line break find_first_of gives npos and substr keeps the whole text.
    state = state.substr(0, state.find_first_of("\r\n"));
    return !(state.empty() || state == "inactive" || state == "failed" || state == "unknown");
}

int RequestStop(const std::string& serviceName)
{
    // --no-block returns once the stop job is queued, not when the unit has stopped.
    return Run({"stop", "--no-block", serviceName + ".service"});
}

void Reload()
{
    // The exit status is thrown away.
    Run({"daemon-reload"});
}

} // namespace Platform::Service::Systemctl
