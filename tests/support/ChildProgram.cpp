// Starting, talking to and ending a program with posix_spawn and two pipes.
#include "tests/support/ChildProgram.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace TestSupport {
namespace {

// Sets a process's limits, then runs the program named after "--" in its place (util-linux).
constexpr const char* kLimitsProgram = "/usr/bin/prlimit";

// Copies the caller's environment except entries that start with one of start.leftOut's prefixes
// ("PATH=" drops only PATH, while a bare "PATH" would also drop "PATHEXT=..."), then appends
// start.environment.
std::vector<std::string> Environment(const ChildProgram::Start& start)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const bool leftOut = std::any_of(start.leftOut.begin(), start.leftOut.end(),
                                         [&](const std::string& name) { return text.starts_with(name); });
        if (!leftOut) {
            environment.push_back(text);
        }
    }
    environment.insert(environment.end(), start.environment.begin(), start.environment.end());
    return environment;
}

// Builds the null-terminated char* array posix_spawn takes for argv and envp; the pointers point
// into texts, so texts must outlive the array and stay unchanged meanwhile.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProgram::ChildProgram(const Start& start)
{
    std::vector<std::string> arguments{start.program.string()};
    arguments.insert(arguments.end(), start.words.begin(), start.words.end());
    std::string program = start.program.string();
    if (!start.openFiles.empty()) {
        program = kLimitsProgram;
        // With a limit, prlimit is run in the program's place: for openFiles "64:" and words
        // {"-x"} the list becomes prlimit, --nofile=64:, --, program, -x.
        arguments.insert(arguments.begin(), {program, "--nofile=" + start.openFiles, "--"});
    }
    std::vector<char*> argv = Pointers(arguments);
    std::vector<std::string> environment = Environment(start);
    std::vector<char*> envp = Pointers(environment);

    int in[2];
    int out[2];
    // Both pipes are close-on-exec, so the child inherits none of the raw ends; the dup2 actions
    // below give it copies as descriptors 0, 1 and maybe 2, which do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe");
    }
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error("no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A glibc action: only the child's working folder changes before the exec, not the parent's.
    posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (start.errorsToOutput) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    }
    const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The child's ends were closed just above so that reads of outputFd_ see end-of-file once
    // every process holding the write end has gone; the parent keeps only these two ends.
    input_ = in[1];
    outputFd_ = out[0];
    if (spawned != 0) {
        pid_ = -1;
        ::close(input_);
        ::close(outputFd_);
        throw std::runtime_error("cannot start " + start.program.string());
    }
}

ChildProgram::~ChildProgram()
{
    // Only a program still running is killed; waitpid then reaps it so no zombie is left.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    ::close(input_);
    ::close(outputFd_);
}

bool ChildProgram::ReadOutput(int timeoutMs)
{
    pollfd ready{outputFd_, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMs) <= 0) {
        return false;
    }
    char buffer[4096];
    // One read of at most 4096 bytes, however much is waiting; 0 means every writer has closed the
    // pipe.
    const ssize_t n = ::read(outputFd_, buffer, sizeof buffer);
    if (n <= 0) {
        return false;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
}

std::uint16_t ChildProgram::WaitForUrlPort(std::chrono::milliseconds limit)
{
    // The limit applies to each read, so output that keeps arriving without a newline can take
    // longer than limit in total.
    while (output_.find('\n') == std::string::npos) {
        if (!ReadOutput(static_cast<int>(limit.count()))) {
            throw std::runtime_error("the program printed no URL");
        }
    }
    firstLine_ = output_.substr(0, output_.find('\n'));
    const std::size_t colon = firstLine_.rfind(':');
    return static_cast<std::uint16_t>(std::stoi(firstLine_.substr(colon + 1)));
}

bool ChildProgram::WaitForOutput(const std::string& text, std::chrono::milliseconds limit)
{
    // One deadline covers all reads here; text printed before this call counts too, since the
    // whole of output_ is searched.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (output_.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadOutput(static_cast<int>(left.count()))) {
            return false;
        }
    }
    return true;
}

void ChildProgram::Send(const std::string& line)
{
    const std::string text = line + "\n";
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot write to the program");
    }
}

void ChildProgram::CloseInput()
{
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
    }
}

void ChildProgram::Signal(int signalNumber)
{
    ::kill(pid_, signalNumber);
}

std::optional<int> ChildProgram::WaitForExit(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        // With WNOHANG waitpid answers 0 while the child runs; it is asked again every 10 ms until
        // it is reaped or the deadline passes.
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ended_ = true;
    // Engines that outlive the program would hold the pipe open: read only what is there.
    while (ReadOutput(100)) {
    }
    // A program ended by a signal gives 128 plus its number, e.g. 137 after SIGKILL (9).
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

} // namespace TestSupport
