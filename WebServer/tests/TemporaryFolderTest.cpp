/*
 * Checks CreateTemporaryFolder against the behaviour these tests expect from it. It should make a
 * shared folder with mode 01777 (world-writable and sticky) and, beneath it, a per-process folder
 * with mode 0700. It should refuse a symbolic link where the shared folder belongs, and an
 * existing per-process folder that others can enter. It should remove sibling folders that no
 * running process holds an flock on. SetUp makes a fresh scratch folder for each test, and
 * TearDown removes it with everything beneath. The cleanup test forks a child that locks one
 * folder, and two pipes order the parent's calls around that lock.
 */
#include "WebServer/RunModes/TemporaryFolder.h"

#include "tests/support/ScratchFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace {

using TealProxy::CreateTemporaryFolder;

class TemporaryFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { base_ = TestSupport::MakeScratchFolder("tmpfolder"); }
    void TearDown() override { std::filesystem::remove_all(base_); }

    // Returns the permission bits together with setuid, setgid and sticky, since the 07777 mask
    // drops the file-type bits; lstat makes a symbolic link report its own mode rather than its
    // target's.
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
    // Two levels above the shared folder do not exist yet, so the call must make intermediate
    // folders as well.
    const auto folder = base_ / "sub" / "TealProxy" / "1234";
    CreateTemporaryFolder(folder);
    EXPECT_EQ(Mode(base_ / "sub" / "TealProxy"), 01777u);
    EXPECT_EQ(Mode(folder), 0700u);
    // Again: both exist and are ours.
    EXPECT_NO_THROW(CreateTemporaryFolder(folder));
    // A second per-process folder must also be accepted while the shared folder already exists
    // with its sticky mode.
    EXPECT_NO_THROW(CreateTemporaryFolder(base_ / "sub" / "TealProxy" / "5678"));
}

TEST_F(TemporaryFolderTest, RefusesFoldersThatAreNotSafe)
{
    // A link where the shared folder should be.
    std::filesystem::create_directory(base_ / "elsewhere");
    // The shared folder's place is taken by a link to a real folder; following it would put the
    // per-process folder outside this tree.
    std::filesystem::create_directory_symlink(base_ / "elsewhere", base_ / "TealProxy");
    try {
        CreateTemporaryFolder(base_ / "TealProxy" / "1234");
        FAIL() << "a linked shared folder was accepted";
    } catch (const std::runtime_error& error) {
        // The message names the requested per-process path, not the shared folder where the
        // problem lies.
        EXPECT_EQ(std::string(error.what()),
                  "Unable to create temporary folder: " + (base_ / "TealProxy" / "1234").string());
    }
    // Nothing may have been created through the link in its target.
    EXPECT_FALSE(std::filesystem::exists(base_ / "elsewhere" / "1234"));

    // A per-process folder that others may enter.
    std::filesystem::create_directories(base_ / "b" / "TealProxy" / "open");
    ::chmod((base_ / "b" / "TealProxy" / "open").c_str(), 0755);
    // Mode 0755 lets others read and enter the folder, which must be refused even though the
    // folder already exists.
    EXPECT_THROW(CreateTemporaryFolder(base_ / "b" / "TealProxy" / "open"), std::runtime_error);
}

// A folder of a process that still runs is held by it; one of a killed process is not.
TEST_F(TemporaryFolderTest, RemovesOnlyTheFoldersNoRunningProcessHolds)
{
    const auto shared = base_ / "TealProxy";
    // Made earlier by this same process, so the cleanup done by the later call must leave it in
    // place.
    CreateTemporaryFolder(shared / "earlier");
    // Gives the unlocked folder nested content, so the cleanup must remove a whole tree and not
    // only an empty folder.
    std::filesystem::create_directories(shared / "killed" / "session");
    std::filesystem::create_directories(shared / "running");
    std::filesystem::create_directories(base_ / "elsewhere");
    // The test expects the link itself to stay a link and its target folder to stay intact.
    std::filesystem::create_directory_symlink(base_ / "elsewhere", shared / "link");

    // ready carries one byte from the child, 'y' when it holds the lock and 'n' when it does not;
    // release lets the child exit, so the lock lasts across the first cleanup only.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    // The child locks the folder through a directory descriptor and leaves with _exit, which skips
    // the forked copy's destructors and test framework exit handling; its lock ends with the
    // process.
    if (holder == 0) {
        const int fd = ::open((shared / "running").c_str(), O_RDONLY | O_DIRECTORY);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        char byte = locked ? 'y' : 'n';
        (void)::write(ready[1], &byte, 1);
        (void)::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has reported, so the cleanup below can never run before the lock is
    // taken.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    CreateTemporaryFolder(shared / "now");
    EXPECT_TRUE(std::filesystem::exists(shared / "now"));
    EXPECT_TRUE(std::filesystem::exists(shared / "earlier")); // ours, held by this process
    EXPECT_TRUE(std::filesystem::exists(shared / "running"));
    // No process locks this folder, so it is removed together with its session subfolder.
    EXPECT_FALSE(std::filesystem::exists(shared / "killed"));
    EXPECT_TRUE(std::filesystem::is_symlink(shared / "link"));
    EXPECT_TRUE(std::filesystem::exists(base_ / "elsewhere"));

    (void)::write(release[1], &byte, 1);
    // Waiting for the child to end means its lock is gone before the next call is made.
    int status = 0;
    ::waitpid(holder, &status, 0);
    for (const int fd : {ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
    // Once its process has ended, the next start removes it.
    CreateTemporaryFolder(shared / "later");
    // Once nothing holds the folder, the next call removes it.
    EXPECT_FALSE(std::filesystem::exists(shared / "running"));
}

TEST_F(TemporaryFolderTest, AFolderThatCannotBeMadeGivesTheFileSystemError)
{
    // The shared folder exists beforehand, so the failure can only come from making the
    // per-process folder.
    std::filesystem::create_directory(base_ / "TealProxy");
    // A name longer than a folder name may be: refused for every user, root included.
    const std::filesystem::path folder = base_ / "TealProxy" / std::string(300, 'x');
    try {
        CreateTemporaryFolder(folder);
        ADD_FAILURE() << "made";
    } catch (const std::filesystem::filesystem_error& error) {
        // The file system error reaches the caller with its code and path, rather than as the
        // runtime_error used for refused folders.
        EXPECT_TRUE(error.code() == std::errc::filename_too_long) << error.what();
        EXPECT_EQ(error.path1(), folder);
    }
}

} // namespace
