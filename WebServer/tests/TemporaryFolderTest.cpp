#include "WebServer/TemporaryFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

using TealProxy::CreateTemporaryFolder;

class TemporaryFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tmpfolderXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(base_); }

    static mode_t Mode(const std::filesystem::path& path)
    {
        struct stat status
        {
        };
        ::lstat(path.c_str(), &status);
        return status.st_mode & 07777;
    }

    std::filesystem::path base_;
};

TEST_F(TemporaryFolderTest, CreatesASharedStickyFolderAndAPrivateOne)
{
    const auto folder = base_ / "sub" / "TealProxy" / "1234";
    CreateTemporaryFolder(folder);
    EXPECT_EQ(Mode(base_ / "sub" / "TealProxy"), 01777u);
    EXPECT_EQ(Mode(folder), 0700u);
    // Again: both exist and are ours.
    EXPECT_NO_THROW(CreateTemporaryFolder(folder));
    EXPECT_NO_THROW(CreateTemporaryFolder(base_ / "sub" / "TealProxy" / "5678"));
}

TEST_F(TemporaryFolderTest, RefusesFoldersThatAreNotSafe)
{
    // A link where the shared folder should be.
    std::filesystem::create_directory(base_ / "elsewhere");
    std::filesystem::create_directory_symlink(base_ / "elsewhere", base_ / "TealProxy");
    try {
        CreateTemporaryFolder(base_ / "TealProxy" / "1234");
        FAIL() << "a linked shared folder was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Unable to create temporary folder: " + (base_ / "TealProxy" / "1234").string());
    }
    EXPECT_FALSE(std::filesystem::exists(base_ / "elsewhere" / "1234"));

    // A per-process folder that others may enter.
    std::filesystem::create_directories(base_ / "b" / "TealProxy" / "open");
    ::chmod((base_ / "b" / "TealProxy" / "open").c_str(), 0755);
    EXPECT_THROW(CreateTemporaryFolder(base_ / "b" / "TealProxy" / "open"), std::runtime_error);
}

TEST_F(TemporaryFolderTest, AFolderThatCannotBeMadeGivesTheFileSystemError)
{
    std::filesystem::create_directory(base_ / "TealProxy");
    ::chmod((base_ / "TealProxy").c_str(), 0500);
    if (::access((base_ / "TealProxy").c_str(), W_OK) == 0) {
        GTEST_SKIP() << "running with rights that ignore folder modes";
    }
    EXPECT_THROW(CreateTemporaryFolder(base_ / "TealProxy" / "1234"), std::filesystem::filesystem_error);
    ::chmod((base_ / "TealProxy").c_str(), 0700);
}

} // namespace
