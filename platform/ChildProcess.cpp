#include "platform/ChildProcess.h"

#include "platform/SpawnObjects.h"
#include "platform/StartedPrograms.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform {
namespace {

using Clock = std::chrono::steady_clock;

// Where the kernel cannot signal the program's end on a descriptor, it is looked for this often.
constexpr std::chrono::milliseconds kReapInterval(5);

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

// Pointers into the texts for the spawn calls, ending in a null pointer.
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

// Blocks the signals that end a process on the calling thread while it lives, so that such an
// end cannot fall between a program's start and its being remembered for the end to kill.
class EndSignalsHeld
{
public:
    EndSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
            sigaddset(&held, signalNumber);
        }
        ::pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~EndSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    EndSignalsHeld(const EndSignalsHeld&) = delete;
    EndSignalsHeld& operator=(const EndSignalsHeld&) = delete;

private:
    sigset_t before_{};
};

// The forked child's whole life: it never returns into the caller's code, whose objects belong to
// the parent.
[[noreturn]] void RunForkedWork(const ForkedWork& work, int report, int parentsEnd)
{
    ::setpgid(0, 0);
    ::close(parentsEnd);
    // The parent's handlers would end the parent's programs; the child ends as any program does.
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ::signal(signalNumber, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    int status = 0;
    try {
        status = work(report);
    } catch (...) {
        status = 1; // nothing may unwind past here: the status tells the parent
    }
    ::_exit(status);
}

int PollMillis(Clock::time_point deadline, bool endSignalled)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (!endSignalled) {
        left = std::min(left, kReapInterval);
    }
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60000));
}

} // namespace

RunningProgram::RunningProgram(const ProgramRun& run)
{
    if (run.words.empty() || run.words.front().empty()) {
        outcome_.startError = ErrorText(ENOENT);
        return;
    }
    std::vector<std::string> words = run.words;
    std::vector<char*> argv = Pointers(words);
    std::vector<std::string> variables = run.environment.value_or(std::vector<std::string>());
    std::vector<char*> envp = Pointers(variables);

    FileActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    TealProxy::UniqueFd writeEnds[2];
    if (run.captureOutput) {
        for (int i = 0; i < 2; ++i) {
            int ends[2] = {-1, -1};
            if (::pipe2(ends, O_CLOEXEC) != 0) {
                outcome_.startError = ErrorText(errno);
                return;
            }
            pipes_[i].Reset(ends[0]);
            writeEnds[i].Reset(ends[1]);
            ::posix_spawn_file_actions_adddup2(actions.get(), ends[1], STDOUT_FILENO + i);
        }
    }
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    SpawnAttributes attributes;
    ownGroup_ = run.ownProcessGroup;
    if (ownGroup_) {
        short flags = 0;
        ::posix_spawnattr_getflags(attributes.get(), &flags);
        ::posix_spawnattr_setpgroup(attributes.get(), 0);
        ::posix_spawnattr_setflags(attributes.get(), static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
    }

    const EndSignalsHeld held;
    const int failed = ::posix_spawnp(&pid_, argv.front(), actions.get(), attributes.get(), argv.data(),
                                      run.environment ? envp.data() : environ);
    if (failed != 0) {
        pid_ = -1;
        outcome_.startError = ErrorText(failed);
        return;
    }
    Remember();
}

RunningProgram::RunningProgram(const ForkedWork& work)
{
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        outcome_.startError = ErrorText(errno);
        return;
    }
    pipes_[0].Reset(ends[0]);
    const TealProxy::UniqueFd report(ends[1]);
    ownGroup_ = true;

    const EndSignalsHeld held;
    pid_ = ::fork();
    if (pid_ == 0) {
        RunForkedWork(work, report.Get(), pipes_[0].Get());
    }
    if (pid_ < 0) {
        pid_ = -1;
        outcome_.startError = ErrorText(errno);
        return;
    }
    // Set on both sides, so that a kill of the group reaches the child whichever runs first.
    ::setpgid(pid_, pid_);
    Remember();
}

bool RunningProgram::Remember()
{
    if (!RememberStartedProgram(Target())) {
        ::kill(Target(), SIGKILL);
        int status = 0;
        Reaped(pid_, status, 0);
        pid_ = -1;
        outcome_.startError = ErrorText(EAGAIN);
        return false;
    }
    outcome_.started = true;
    // Through syscall: the C library's declaration of pidfd_open lacks C linkage in C++.
    pidFd_.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
    return true;
}

RunningProgram::~RunningProgram()
{
    if (pid_ > 0) {
        Kill();
        int status = 0;
        Reap(status, true);
    }
}

pid_t RunningProgram::Target() const
{
    return ownGroup_ ? -pid_ : pid_;
}

void RunningProgram::Kill() const
{
    ::kill(Target(), SIGKILL);
}

bool RunningProgram::Reap(int& status, bool block)
{
    // The end is seen without reaping, so that neither the program's id nor its group's can go to
    // another process before the program is forgotten.
    siginfo_t info{};
    int result = 0;
    do {
        info.si_pid = 0;
        result = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
    } while (result != 0 && errno == EINTR);
    if (result == 0 && info.si_pid == 0) {
        return false; // still running
    }
    if (ownGroup_) {
        ::kill(-pid_, SIGKILL); // what the program started and left behind
    }
    ForgetStartedProgram(Target());
    return Reaped(pid_, status, 0);
}

// Reads once from the pipe when it holds something; closes it at its end.
void RunningProgram::Drain(int index)
{
    std::string& text = index == 0 ? outcome_.output : outcome_.errors;
    pollfd ready{pipes_[index].Get(), POLLIN, 0};
    if (!pipes_[index].Valid() || ::poll(&ready, 1, 0) <= 0) {
        return;
    }
    char buffer[4096];
    ssize_t n = -1;
    do {
        n = ::read(pipes_[index].Get(), buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        pipes_[index].Reset();
        return;
    }
    text.append(buffer, static_cast<std::size_t>(n));
}

ChildOutcome RunningProgram::Finish(Clock::time_point deadline)
{
    if (pid_ <= 0) {
        return outcome_;
    }
    int status = 0;
    for (;;) {
        if (Reap(status, false)) {
            pid_ = -1;
            break;
        }
        if (Clock::now() >= deadline) {
            Kill();
            Reap(status, true);
            pid_ = -1;
            outcome_.timedOut = true;
            break;
        }
        pollfd watched[3];
        nfds_t count = 0;
        for (const TealProxy::UniqueFd& pipe : pipes_) {
            if (pipe.Valid()) {
                watched[count++] = {pipe.Get(), POLLIN, 0};
            }
        }
        if (pidFd_.Valid()) {
            watched[count++] = {pidFd_.Get(), POLLIN, 0};
        }
        if (::poll(watched, count, PollMillis(deadline, pidFd_.Valid())) > 0) {
            Drain(0);
            Drain(1);
        }
    }
    // What the program wrote before it ended; a descendant that kept the pipe open is not waited for.
    for (int i = 0; i < 2; ++i) {
        while (pipes_[i].Valid()) {
            const std::size_t before = outcome_.output.size() + outcome_.errors.size();
            Drain(i);
            if (outcome_.output.size() + outcome_.errors.size() == before) {
                break;
            }
        }
        pipes_[i].Reset();
    }
    if (!outcome_.timedOut && status != -1 && WIFEXITED(status)) {
        outcome_.exited = true;
        outcome_.exitCode = WEXITSTATUS(status);
    }
    return outcome_;
}

ChildOutcome RunProgram(const ProgramRun& run, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    RunningProgram program(run);
    return program.Finish(deadline);
}

ChildOutcome RunProgram(const std::vector<std::string>& words, std::chrono::milliseconds limit)
{
    return RunProgram(ProgramRun{words, std::nullopt, false}, limit);
}

} // namespace Platform
