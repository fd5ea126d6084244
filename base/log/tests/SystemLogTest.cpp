// System log: line prefix, line cut, bounded buffers, rotation and failure codes.
#include "base/log/SystemLog.h"

#include "base/log/tests/TestFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

using SystemLog::SYSLOG_MAX_SIZE;
using SystemLog::SYSLOG_OPEN_FAILED;
using SystemLog::syslog_path;
using SystemLog::syslog_printf;
using SystemLog::syslog_set_path;
using SystemLog::syslog_user_id;

namespace {

namespace fs = std::filesystem;

// Each test gets its own folder_, and SetUp points the process-wide log at teal.syslog inside it,
// so one test never reads another's lines. Tests that need another path set it after SetUp has
// run.
class SystemLogTest : public ::testing::Test
{
protected:
    void SetUp() override { syslog_set_path(LogPath()); }

    std::string LogPath() const { return folder_ / "teal.syslog"; }

    // The message part of each line (what follows the prefix's " : ").
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const std::string& line : logtest::ReadLines(LogPath())) {
            const auto cut = line.find(" : ");
            // A line without " : " becomes "<no prefix>", so a broken prefix shows up in the
            // comparison instead of being dropped. The cut is at the first " : ", which is the end
            // of the prefix, so a message that itself holds " : " stays whole.
            messages.push_back(cut == std::string::npos ? "<no prefix>" : line.substr(cut + 3));
        }
        return messages;
    }

    logtest::TestFolder folder_;
};

TEST_F(SystemLogTest, LineHasPrefixWithZoneLetterIdsAndIncreasingCounter)
{
    ASSERT_EQ(0, syslog_printf("first %d", 1));
    ASSERT_EQ(0, syslog_printf("%s", "second"));

    const std::vector<std::string> lines = logtest::ReadLines(LogPath());
    ASSERT_EQ(2U, lines.size());
    // The groups are: 1 the pid, 2 the number after its dot, 3 the user id (which may be
    // negative), 4 the text in parentheses, 5 the counter and 6 the message. The time is eight
    // digits, a dash, six digits and a zone letter.
    const std::regex prefix(
        R"(^\d{8}-\d{6}[A-Z] +(\d+)\.(\d+) *(-?\d+)\((.*)\) \(no moduleid\) (\d+) : (.*)$)");
    std::smatch first;
    std::smatch second;
    ASSERT_TRUE(std::regex_match(lines[0], first, prefix)) << lines[0];
    ASSERT_TRUE(std::regex_match(lines[1], second, prefix)) << lines[1];
    EXPECT_EQ(std::to_string(::getpid()), first[1].str());
    EXPECT_EQ(std::to_string(syslog_user_id()), first[3].str());
    // The counter grows by exactly one between consecutive calls.
    EXPECT_EQ(std::stoul(first[5].str()) + 1, std::stoul(second[5].str()));
    EXPECT_EQ("first 1", first[6].str());
    EXPECT_EQ("second", second[6].str());
}

TEST_F(SystemLogTest, PercentInAnArgumentIsWrittenAsItStands)
{
    // The text goes in as an argument of %s, so the %s and %n inside it are written as they stand
    // and never read as conversions.
    ASSERT_EQ(0, syslog_printf("%s", "50% done %s %n"));
    EXPECT_EQ(std::vector<std::string>{"50% done %s %n"}, Messages());
}

TEST_F(SystemLogTest, LongLinesAreCutAndWhatFollowsIsDropped)
{
    struct Case
    {
        std::string message;
        std::string expected; // what follows the prefix
    };
    const std::string line900(900, 'b');
    // The cases: 1500 'a' are cut to 1023 and the line after them is dropped. Two 900-byte lines
    // both fit and keep their LF. Exactly 1024 'c' stay whole. With a short first line, the
    // 1025-byte second line is cut to 1023 and "third" is dropped.
    const std::vector<Case> cases = {
        {std::string(1500, 'a') + "\nsecond", std::string(1023, 'a')},
        {line900 + "\n" + line900, line900 + "\n" + line900},
        {std::string(1024, 'c'), std::string(1024, 'c')},
        {"short\n" + std::string(1025, 'd') + "\nthird", "short\n" + std::string(1023, 'd')},
    };
    for (const Case& c : cases) {
        // Removing the file first makes each case's text the only content of the log.
        fs::remove(LogPath());
        ASSERT_EQ(0, syslog_printf("%s", c.message.c_str()));
        const std::string text = logtest::ReadWhole(LogPath());
        const auto start = text.find(" : ");
        ASSERT_NE(std::string::npos, start);
        EXPECT_EQ(c.expected + "\n", text.substr(start + 3)) << c.message.substr(0, 20);
    }
}

TEST_F(SystemLogTest, HugeMessageIsBoundedAndStillEndsItsLine)
{
    const std::string huge(5000, 'x');
    std::string lines5000;
    for (int i = 0; i < 100; ++i) {
        lines5000 += std::string(49, 'y') + "\n";
    }
    for (const std::string& message : {huge, lines5000}) {
        fs::remove(LogPath());
        // The message is written twice, so "huge" gives 10000 bytes. Its line must end with an LF
        // at index 2047 or earlier, and "next" must still parse as a line of its own.
        ASSERT_EQ(0, syslog_printf("%s%s", message.c_str(), message.c_str()));
        ASSERT_EQ(0, syslog_printf("next"));
        const std::string text = logtest::ReadWhole(LogPath());
        EXPECT_LE(text.find('\n'), 2047U);
        EXPECT_EQ("next", Messages().back());
    }
}

TEST_F(SystemLogTest, RotatesAtTheLimitIntoNumberedBackups)
{
    // Existing backups tell which file went where.
    for (int n = 1; n <= 5; ++n) {
        // Backups .001 to .005 each hold "backup n", so the test can tell where each file moved.
        logtest::WriteWhole(LogPath() + ".00" + std::to_string(n), "backup " + std::to_string(n));
    }
    logtest::WriteWhole(LogPath(), "");
    // The file is one byte below SYSLOG_MAX_SIZE, so the first write still appends. After that
    // write the file is at or above the limit, and the next write rotates: each .00n moves to
    // .00n+1, the old .005 is dropped, and the current file becomes .001.
    fs::resize_file(LogPath(), SYSLOG_MAX_SIZE - 1);

    ASSERT_EQ(0, syslog_printf("appended"));
    EXPECT_GT(fs::file_size(LogPath()), SYSLOG_MAX_SIZE - 1); // below the limit: appended in place
    EXPECT_EQ("backup 1", logtest::ReadWhole(LogPath() + ".001"));

    const auto fullSize = fs::file_size(LogPath());
    ASSERT_EQ(0, syslog_printf("fresh"));
    EXPECT_EQ(std::vector<std::string>{"fresh"}, Messages());
    EXPECT_EQ(fullSize, fs::file_size(LogPath() + ".001"));
    EXPECT_EQ("backup 1", logtest::ReadWhole(LogPath() + ".002"));
    EXPECT_EQ("backup 3", logtest::ReadWhole(LogPath() + ".004"));
    EXPECT_EQ("backup 4", logtest::ReadWhole(LogPath() + ".005")); // the oldest, "backup 5", is gone
    EXPECT_FALSE(fs::exists(LogPath() + ".006"));
    // Rotation leaves a ".lock" file next to the log.
    EXPECT_TRUE(fs::exists(LogPath() + ".lock"));
}

TEST_F(SystemLogTest, PathStaysFixedWhenTheCurrentFolderChanges)
{
    const fs::path before = fs::current_path();
    fs::create_directory(folder_.Path() / "sub");
    fs::current_path(folder_.Path());
    // The relative path is set while the current folder is folder_, and the log is written after
    // moving into "sub". syslog_path must still name the file in folder_.
    syslog_set_path("relative.syslog");
    fs::current_path(folder_.Path() / "sub");
    const int result = syslog_printf("where");
    const std::string fixed = syslog_path();
    // The current folder is restored before any check runs, so a failed check leaves the process
    // where it started.
    fs::current_path(before);

    EXPECT_EQ(0, result);
    EXPECT_EQ((folder_.Path() / "relative.syslog").string(), fixed);
    EXPECT_TRUE(fs::exists(folder_.Path() / "relative.syslog"));
    EXPECT_FALSE(fs::exists(folder_.Path() / "sub" / "relative.syslog"));
}

TEST_F(SystemLogTest, UnusableFileGivesOpenFailureAndReportsToStderr)
{
    // The folder does not exist, so opening fails with errno 2. The report on stderr still carries
    // the prefix's "(no moduleid) : " part.
    syslog_set_path(folder_ / "missing-folder/teal.syslog");
    ::testing::internal::CaptureStderr();
    const int result = syslog_printf("lost");
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(SYSLOG_OPEN_FAILED, result);
    EXPECT_NE(std::string::npos, err.find("opening logfile <")) << err;
    EXPECT_NE(std::string::npos, err.find("(errno= 2): No such file or directory")) << err;
    EXPECT_NE(std::string::npos, err.find("(no moduleid) : ")) << err;
}

} // namespace
