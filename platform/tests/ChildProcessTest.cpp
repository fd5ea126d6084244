// Outside programs run with captured output streams, an environment of their own and a time limit,
// and ended with the process that started them when a stop signal ends it.
#include "platform/ChildProcess.h"

#include "platform/FdWrite.h"
#include "platform/StartedPrograms.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

Platform::ChildOutcome Shell(const std::string& script, std::chrono::milliseconds limit = 10s)
{
    Platform::ProgramRun run;
    run.words = {"/bin/sh", "-c", script};
    run.captureOutput = true;
    return Platform::RunProgram(run, limit);
}

TEST(ChildProcess, BothStreamsAreCapturedApartWithTheExitCode)
{
    const Platform::ChildOutcome outcome = Shell("echo out; echo err >&2; exit 3");
    EXPECT_TRUE(outcome.started && outcome.exited);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(outcome.output, "out\n");
    EXPECT_EQ(outcome.errors, "err\n");
}

TEST(ChildProcess, StreamsLargerThanAPipeDoNotStallTheProgram)
{
    const Platform::ChildOutcome outcome =
        Shell("head -c 300000 /dev/zero >&2; head -c 200000 /dev/zero; head -c 100000 /dev/zero >&2");
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(outcome.output.size(), 200000u);
    EXPECT_EQ(outcome.errors.size(), 400000u);
}

TEST(ChildProcess, TheProgramGetsOnlyTheEnvironmentGiven)
{
    Platform::ProgramRun run;
    run.words = {"/usr/bin/env"};
    run.environment = std::vector<std::string>{"A=1", "LC_ALL=C.UTF-8"};
    run.captureOutput = true;
    const Platform::ChildOutcome outcome = Platform::RunProgram(run, 10s);
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(outcome.output, "A=1\nLC_ALL=C.UTF-8\n");
}

TEST(ChildProcess, AProgramPastTheLimitIsKilledByItsPid)
{
    const Platform::ChildOutcome outcome = Shell("echo $$; exec sleep 30", 300ms);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_FALSE(outcome.Succeeded());
    const pid_t pid = std::stoi(outcome.output);
    EXPECT_NE(::kill(pid, 0), 0) << "still running";
}

// Whether the process exists and has not ended (a zombie has ended).
bool Runs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
        return false;
    }
    const char state = line.at(line.rfind(')') + 2);
    return state != 'Z' && state != 'X';
}

TEST(ChildProcess, InAGroupOfItsOwnWhatTheProgramStartedEndsWithIt)
{
    struct Case
    {
        const char* script;
        std::chrono::milliseconds limit;
        bool timedOut;
    };
    for (const Case& c :
         {Case{"sleep 60 & echo $!; exec sleep 30", 300ms, true}, Case{"sleep 60 & echo $!", 10s, false}}) {
        Platform::ProgramRun run;
        run.words = {"/bin/sh", "-c", c.script};
        run.captureOutput = true;
        run.ownProcessGroup = true;
        const Platform::ChildOutcome outcome = Platform::RunProgram(run, c.limit);
        EXPECT_EQ(outcome.timedOut, c.timedOut) << c.script;
        const pid_t left = std::stoi(outcome.output);
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (Runs(left) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(Runs(left)) << c.script;
    }
}

// Forked work: the child's report comes back, its memory is its own, and it leads a group.
TEST(ChildProcess, ForkedWorkReportsBackAndChangesNothingHere)
{
    int value = 1;
    Platform::RunningProgram child([&value](int report) {
        value = 2;
        const std::string text = std::to_string(::getpid()) + " " + std::to_string(::getpgrp());
        return ::write(report, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 7 : 0;
    });
    const Platform::ChildOutcome outcome = child.Finish(std::chrono::steady_clock::now() + 30s);
    EXPECT_TRUE(outcome.started && outcome.exited) << outcome.startError;
    EXPECT_EQ(outcome.exitCode, 7);
    EXPECT_EQ(value, 1);
    std::istringstream ids(outcome.output);
    pid_t pid = -1;
    pid_t group = 0;
    ids >> pid >> group;
    EXPECT_GT(pid, 0) << outcome.output;
    EXPECT_EQ(pid, group) << outcome.output;

    Platform::RunningProgram throwing([](int /*report*/) -> int { throw std::runtime_error("thrown"); });
    const Platform::ChildOutcome thrown = throwing.Finish(std::chrono::steady_clock::now() + 30s);
    EXPECT_TRUE(thrown.exited);
    EXPECT_EQ(thrown.exitCode, 1);
}

// A report larger than a pipe holds is read while the work writes it, not only once it ends: the
// work would otherwise wait on a full pipe until its deadline.
TEST(ChildProcess, ForkedWorkReportLargerThanAPipeComesBackWhole)
{
    const std::string text(std::size_t{256} * 1024, 'r');
    Platform::RunningProgram child(
        [&text](int report) { return Platform::WriteAll(report, text.data(), text.size()) ? 0 : 1; });
    const Platform::ChildOutcome outcome = child.Finish(std::chrono::steady_clock::now() + 10s);
    EXPECT_TRUE(outcome.Succeeded()) << "timed out: " << outcome.timedOut;
    EXPECT_EQ(outcome.output.size(), text.size());
}

// The first line read from the descriptor, which is then closed.
std::string ReadLine(int fd)
{
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(fd);
    return line;
}

// Starts forked work that writes its pid on a line (with below, then the pid of a process it
// forked in turn, in its group) and waits for a signal; answers the line once it is written, so
// that the test goes on only while both run.
std::string StartWaiting(std::optional<Platform::RunningProgram>& child, bool below)
{
    int ends[2] = {-1, -1};
    if (::pipe(ends) != 0) {
        return "";
    }
    child.emplace([&ends, below](int /*report*/) {
        std::string text = std::to_string(::getpid());
        if (below) {
            const pid_t other = ::fork();
            if (other == 0) {
                for (;;) {
                    ::pause();
                }
            }
            text += " " + std::to_string(other);
        }
        text += "\n";
        if (::write(ends[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            return 1;
        }
        for (;;) {
            ::pause();
        }
    });
    ::close(ends[1]);
    return ReadLine(ends[0]);
}

// Forked work starts with the stop signals that this process held while forking let through.
TEST(ChildProcess, ForkedWorkEndsOnAStopSignal)
{
    std::optional<Platform::RunningProgram> child;
    const std::string line = StartWaiting(child, false);
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(::kill(std::stoi(line), SIGTERM), 0);
    const Platform::ChildOutcome outcome = child->Finish(std::chrono::steady_clock::now() + 30s);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_FALSE(outcome.exited);
}

// Forked work past its deadline is killed with every process of its group.
TEST(ChildProcess, ForkedWorkPastTheDeadlineEndsWithItsGroup)
{
    std::optional<Platform::RunningProgram> child;
    const std::string line = StartWaiting(child, true);
    // The deadline has passed once both run.
    const Platform::ChildOutcome outcome = child->Finish(std::chrono::steady_clock::now());
    EXPECT_TRUE(outcome.timedOut);
    std::istringstream ids(line);
    pid_t pid = -1;
    pid_t below = -1;
    ids >> pid >> below;
    ASSERT_GT(below, 0) << line;
    for (const pid_t left : {pid, below}) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (Runs(left) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(Runs(left));
    }
}

// A process that a stop signal ends (an engine whose front end went) kills what it started first.
TEST(ChildProcess, AProcessEndedByAStopSignalTakesItsProgramsAlong)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        int ends[2] = {-1, -1};
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t process = ::fork();
        if (process == 0) {
            ::dup2(ends[1], STDOUT_FILENO);
            Platform::EndWithStartedProgramsOnSignals();
            Platform::ProgramRun run;
            run.words = {"/bin/sh", "-c", "sleep 60 & echo $$ $!; wait"};
            run.ownProcessGroup = true;
            Platform::RunningProgram program(run);
            program.Finish(std::chrono::steady_clock::now() + 30s);
            ::_exit(0);
        }
        ::close(ends[1]);
        const std::string line = ReadLine(ends[0]);
        std::istringstream pids(line);
        pid_t program = -1;
        pid_t left = -1;
        pids >> program >> left;
        ASSERT_GT(left, 0) << line;
        ::kill(process, signalNumber);
        int status = 0;
        ASSERT_EQ(::waitpid(process, &status, 0), process);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signalNumber) << status;
        for (const pid_t pid : {program, left}) {
            const auto end = std::chrono::steady_clock::now() + 5s;
            while (Runs(pid) && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(10ms);
            }
            EXPECT_FALSE(Runs(pid)) << signalNumber;
        }
    }
}

TEST(ChildProcess, AMissingProgramDoesNotStart)
{
    Platform::ProgramRun run;
    run.words = {"/nonexistent/program"};
    run.captureOutput = true;
    const Platform::ChildOutcome outcome = Platform::RunProgram(run, 1s);
    EXPECT_FALSE(outcome.started);
    EXPECT_FALSE(outcome.startError.empty());
}

} // namespace
