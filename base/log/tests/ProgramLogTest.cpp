// Program log: prefix, switched-off and stderr modes, rotation boundaries, concurrent writers
// in two processes, failure handling and the performance log.
#include "base/log/ProgramLog.h"

#include "base/log/tests/TestFolder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class ProgramLogTest : public ::testing::Test
{
protected:
    // The settings live in one process-wide static, so each test restores the defaults for the
    // next one.
    void TearDown() override
    {
        ProgramLog::SetLogFile("", ProgramLog::kDefaultFileCount, ProgramLog::kDefaultMaxSize);
        ProgramLog::SetPerformanceLog(false);
        ProgramLog::SetRole("Server");
    }

    std::string Log() const { return folder_ / "teal.log"; }

    logtest::TestFolder folder_;
};

// Changes the current folder for the test's lifetime.
class ScopedFolder
{
public:
    // The current folder is process-wide. The destructor restores it so that later relative paths
    // resolve as before.
    explicit ScopedFolder(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
    ~ScopedFolder() { fs::current_path(old_); }
    ScopedFolder(const ScopedFolder&) = delete;
    ScopedFolder& operator=(const ScopedFolder&) = delete;

private:
    fs::path old_;
};

TEST(ProgramLogTimeTest, FractionAppearsOnlyWhenNotZero)
{
    using namespace std::chrono;
    const sys_seconds base = sys_days{2016y / March / 1} + 9h + 15min + 2s;
    // 125 ms is a fraction of 125000 µs. 1 µs is the smallest fraction that still prints.
    EXPECT_EQ("2016-03-01T09:15:02.125000", ProgramLog::FormatLogTime(base + 125ms));
    EXPECT_EQ("2016-03-01T09:15:02.000001", ProgramLog::FormatLogTime(base + 1us));
    EXPECT_EQ("2016-03-01T09:15:02", ProgramLog::FormatLogTime(base));
}

TEST_F(ProgramLogTest, PrefixNamesVersionRoleProcessAndContext)
{
    const std::string pid = std::to_string(::getpid());
    // The fraction is optional because now() may fall on a whole second.
    const std::regex time(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})? )");
    const std::string server = ProgramLog::MakeLogPrefix("");
    EXPECT_TRUE(std::regex_search(server, time)) << server;
    EXPECT_NE(std::string::npos, server.find(" 5.7.1.0-62 Server(" + pid + "): ")) << server;

    ProgramLog::SetRole("Engine");
    const std::string engine = ProgramLog::MakeLogPrefix("abc");
    EXPECT_NE(std::string::npos, engine.find(" 5.7.1.0-62 Engine(" + pid + "-abc): ")) << engine;
    // Checks that "): " is the very end of the prefix.
    EXPECT_EQ(engine.size() - 3, engine.rfind("): "));
}

TEST_F(ProgramLogTest, DashWritesNothingAndEmptyNameWritesToStderr)
{
    // The test runs inside the test folder, so any file made from a relative name would show up in
    // the is_empty check.
    const ScopedFolder here(folder_.Path());
    ProgramLog::SetLogFile("-", 5, 100);
    ::testing::internal::CaptureStderr();
    ProgramLog::WriteLogLine("nowhere");
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr());

    ProgramLog::SetLogFile("", 5, 100);
    ::testing::internal::CaptureStderr();
    ProgramLog::Log("to stderr");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("): to stderr\n")) << err;

    EXPECT_TRUE(fs::is_empty(folder_.Path())); // no log and no lock file
}

TEST_F(ProgramLogTest, RotatesOnlyWhenLargerThanTheMaximum)
{
    struct Case
    {
        int fileCount;
        std::vector<std::string> backupsAfter; // contents of L.1 .. L.fileCount after rotation
    };
    // With the maximum at 100, this file is not rotated. "at max\n" brings it to 107 bytes, so the
    // next write rotates.
    const std::string full(100, 'x'); // exactly the maximum
    const std::string rotated = full + "at max\n";
    const Case cases[] = {
        {1, {rotated}},
        {5, {rotated, "old 1", "old 2", "old 3", "old 4"}}, // "old 5" removed before L.4 became L.5
    };
    for (const Case& c : cases) {
        fs::remove_all(folder_.Path());
        fs::create_directory(folder_.Path());
        for (int n = 1; n <= c.fileCount; ++n) {
            logtest::WriteWhole(Log() + "." + std::to_string(n), "old " + std::to_string(n));
        }
        ProgramLog::SetLogFile(Log(), c.fileCount, 100);

        logtest::WriteWhole(Log(), full);
        ProgramLog::WriteLogLine("at max");
        EXPECT_EQ(rotated, logtest::ReadWhole(Log())) << "exactly the maximum is not rotated";
        EXPECT_EQ("old 1", logtest::ReadWhole(Log() + ".1"));

        ProgramLog::WriteLogLine("fresh"); // now larger than the maximum: rotate first
        EXPECT_EQ("fresh\n", logtest::ReadWhole(Log()));
        std::vector<std::string> backups;
        for (int n = 1; n <= c.fileCount; ++n) {
            backups.push_back(logtest::ReadWhole(Log() + "." + std::to_string(n)));
        }
        EXPECT_EQ(c.backupsAfter, backups) << "file count " << c.fileCount;
        // No backup is created beyond fileCount.
        EXPECT_FALSE(fs::exists(Log() + "." + std::to_string(c.fileCount + 1)));
        EXPECT_TRUE(fs::exists(Log() + ".lock"));
    }
}

// Two processes append 1000 lines each while the small maximum makes them rotate often: every
// line must arrive exactly once and whole.
TEST_F(ProgramLogTest, TwoProcessesLoseAndTearNoLine)
{
    constexpr int kLines = 1000;
    // Each writer's lines take 57 to 59 bytes, 58890 bytes in all, so 117780 bytes for both. Each
    // rotated file holds just over 8000 bytes, which gives at most 14 backups; 16 keeps every
    // line.
    ProgramLog::SetLogFile(Log(), 16, 8000); // just enough backups when every rotation happens once
    const std::string padding(40, '.');

    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        // Children inherit the settings. _exit skips the test framework's exit handling in the
        // child.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kLines; ++i) {
                ProgramLog::WriteLogLine("writer " + std::to_string(writer) + " line " + std::to_string(i) +
                                         " " + padding);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // A multiset counts duplicates. 2000 entries, with each expected line seen exactly once, means
    // no line was lost, doubled or torn.
    std::multiset<std::string> seen;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder_.Path())) {
        const std::string name = entry.path().filename().string();
        // rfind at 0 is a prefix test: it takes teal.log and teal.log.N and leaves out the lock
        // file.
        if (name.rfind("teal.log", 0) == 0 && name != "teal.log.lock") {
            ++files;
            for (const std::string& line : logtest::ReadLines(entry.path().string())) {
                seen.insert(line);
            }
        }
    }
    EXPECT_GT(files, 2); // rotation happened
    EXPECT_EQ(2U * kLines, seen.size());
    for (int writer = 0; writer < 2; ++writer) {
        for (int i = 0; i < kLines; ++i) {
            const std::string line =
                "writer " + std::to_string(writer) + " line " + std::to_string(i) + " " + padding;
            ASSERT_EQ(1U, seen.count(line)) << line;
        }
    }
}

// The first write fixes the absolute path. After the folder change, "two" still goes to the first
// file, and "other" stays empty.
TEST_F(ProgramLogTest, RelativeNameIsFixedAtTheFirstWrite)
{
    fs::create_directory(folder_.Path() / "other");
    {
        const ScopedFolder here(folder_.Path());
        ProgramLog::SetLogFile("rel.log", 5, 5000000);
        ProgramLog::WriteLogLine("one");
    }
    {
        const ScopedFolder there(folder_.Path() / "other");
        ProgramLog::WriteLogLine("two");
    }
    EXPECT_EQ("one\ntwo\n", logtest::ReadWhole(folder_ / "rel.log"));
    EXPECT_TRUE(fs::is_empty(folder_.Path() / "other"));
}

TEST_F(ProgramLogTest, FailureDropsTheLineAndIsReportedOnce)
{
    // The folder does not exist, so open fails and each write throws inside WriteLocked.
    ProgramLog::SetLogFile(folder_ / "missing/teal.log", 5, 100);
    ::testing::internal::CaptureStderr();
    EXPECT_NO_THROW(ProgramLog::WriteLogLine("first"));
    EXPECT_NO_THROW(ProgramLog::WriteLogLine("second"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("missing/teal.log")) << err;
    // find equal to rfind means the message occurs at most once. The check before it shows that it
    // occurs.
    EXPECT_EQ(err.find("Cannot write"), err.rfind("Cannot write")) << err;
}

TEST_F(ProgramLogTest, PerformanceLogAppendsOnlyWhenEnabled)
{
    const std::string perf = folder_ / "performance.log";
    // When disabled, neither the log nor its lock file is created.
    ProgramLog::SetPerformanceLog(false, perf);
    ProgramLog::WritePerformanceLog("ignored");
    EXPECT_FALSE(fs::exists(perf));

    ProgramLog::SetPerformanceLog(true, perf);
    ProgramLog::WritePerformanceLog("API function 'getTree' in session 'ab12' took 5ms");
    ProgramLog::WritePerformanceLog("second");
    // Lines are appended raw, without a prefix.
    EXPECT_EQ("API function 'getTree' in session 'ab12' took 5ms\nsecond\n", logtest::ReadWhole(perf));
    EXPECT_TRUE(fs::exists(perf + ".lock"));
}

} // namespace
