// Outside programs run with captured output streams, an environment of their own and a time limit.
#include "platform/ChildProcess.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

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
