/*
 * Tests ScopedCurrentDirectory and the working-directory calls: a scope changes into its folder
 * and restores the earlier one when it ends, an empty folder changes nothing yet still restores, a
 * failed change throws a TEAL::Exception naming the folder and the strerror text, and a failed
 * restore is written to the system log instead of thrown. Each test runs in a fresh folder under
 * the temp directory, made current in SetUp.
 */
#include "platform/WorkingDirectory.h"

#include "base/errors/Exception.h"
#include "base/log/SystemLog.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class WorkingDirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The pid in the name keeps parallel runs apart; canonical is taken once the folder
        // exists, so comparisons with GetWorkingDirectory see resolved names.
        root_ = fs::temp_directory_path() / ("teal-cwd-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "inner");
        root_ = fs::canonical(root_);
        fs::current_path(root_);
    }
    void TearDown() override
    {
        // The process goes back to its earlier directory for the tests that follow, and only then
        // is root_ removed.
        fs::current_path(original_);
        fs::remove_all(root_);
    }

    // Taken when the fixture is built, before SetUp changes directory.
    fs::path original_ = fs::current_path();
    fs::path root_;
};

TEST_F(WorkingDirectoryTest, ScopeChangesAndRestores)
{
    {
        ScopedCurrentDirectory scope((root_ / "inner").string());
        EXPECT_EQ(GetWorkingDirectory(), (root_ / "inner").string());
    }
    EXPECT_EQ(GetWorkingDirectory(), root_.string());
}

TEST_F(WorkingDirectoryTest, EmptyDirectoryChangesNothingButStillRestores)
{
    {
        ScopedCurrentDirectory scope("");
        EXPECT_EQ(GetWorkingDirectory(), root_.string());
        // The scope restores what was current when it began, even though it changed nothing and
        // the directory was changed inside it.
        SetWorkingDirectory((root_ / "inner").string());
    }
    EXPECT_EQ(GetWorkingDirectory(), root_.string());
}

TEST_F(WorkingDirectoryTest, FailedChangeNamesTheDirectoryAndTheReason)
{
    const std::string missing = (root_ / "missing").string();
    try {
        ScopedCurrentDirectory scope(missing);
        FAIL() << "no exception";
    } catch (const TEAL::Exception& e) {
        EXPECT_STREQ(
            e.what(),
            ("Failed to set current directory to '" + missing + "': " + std::strerror(ENOENT)).c_str());
        EXPECT_STREQ(e.Head()->File(), "base_services_dll");
        EXPECT_EQ(e.Head()->Line(), 58);
    }
    // A failed change leaves the directory as it was.
    EXPECT_EQ(GetWorkingDirectory(), root_.string());
}

TEST_F(WorkingDirectoryTest, FailedRestoreIsLoggedNotThrown)
{
    const fs::path log = root_ / "restore.syslog";
    syslog_set_path(log.string());
    SetWorkingDirectory((root_ / "inner").string());
    {
        ScopedCurrentDirectory scope(root_.string());
        // The scope began in "inner", which is removed while the scope is open, so restoring it
        // fails when the scope ends.
        fs::remove(root_ / "inner");
    }
    EXPECT_EQ(GetWorkingDirectory(), root_.string());

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // The restore logs two lines, the failed change itself at 58 and then the failed reset at 74;
    // neither reaches the test as an exception.
    EXPECT_NE(text.str().find("base_services_dll $Revision: 1.6 $ 58: Failed to set current directory to '"),
              std::string::npos);
    EXPECT_NE(text.str().find("base_services_dll $Revision: 1.6 $ 74: Failed to reset current directory"),
              std::string::npos);
}

} // namespace
