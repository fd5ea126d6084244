// Exclusive file lock: exclusion between objects and processes, release on destruction,
// no inheritance across exec, and a safe lock file.
#include "base/lock/FileLock.h"

#include "base/log/tests/TestFolder.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace {

using Fundus::Util::ExclusiveFileLock;
using namespace std::chrono_literals;

TEST(FileLockTest, TwoObjectsInOneProcessExcludeEachOther)
{
    logtest::TestFolder folder;
    const std::string file = folder / "a.log";
    std::optional<ExclusiveFileLock> first(std::in_place, file);
    ExclusiveFileLock second(file);

    ASSERT_TRUE(first->TryLock());
    EXPECT_FALSE(second.TryLock());
    EXPECT_FALSE(second.Lock(0us)); // no time left: one attempt
    EXPECT_FALSE(second.Lock(20ms));

    first->Unlock();
    EXPECT_TRUE(second.TryLock());
    EXPECT_FALSE(first->TryLock());

    second.Unlock();
    ASSERT_TRUE(first->Lock(std::chrono::microseconds::max()));
    first.reset(); // destruction releases a lock still held
    EXPECT_TRUE(second.Lock(1s));
}

// A folder's lock is taken on the folder itself: two objects exclude each other and the folder
// stays as it was.
TEST(FileLockTest, FolderLocksExcludeEachOtherAndCreateNothing)
{
    logtest::TestFolder folder;
    const std::string path = folder.Path().string();
    std::optional<Fundus::Util::FolderLock> first(std::in_place, path);
    Fundus::Util::FolderLock second(path);
    ASSERT_TRUE(first->Lock(0us));
    EXPECT_FALSE(second.Lock(20ms));
    first.reset();
    EXPECT_TRUE(second.Lock(1s));
    EXPECT_TRUE(std::filesystem::is_empty(path));
    EXPECT_THROW(Fundus::Util::FolderLock((folder / "missing").string()), std::system_error);
}

// Shared holders of a folder's lock hold it side by side and keep an exclusive holder out; the
// lock of an open file is that file's, whatever names it has.
TEST(FileLockTest, SharedHoldersExcludeOnlyAnExclusiveOne)
{
    using Mode = Fundus::Util::FileLock::Mode;
    logtest::TestFolder folder;
    const std::string path = folder.Path().string();
    std::optional<Fundus::Util::FolderLock> first(std::in_place, path);
    Fundus::Util::FolderLock second(path);
    Fundus::Util::FolderLock exclusive(path);
    ASSERT_TRUE(first->Lock(0us, Mode::Shared));
    EXPECT_TRUE(second.Lock(20ms, Mode::Shared));
    EXPECT_FALSE(exclusive.Lock(20ms));
    first.reset();
    EXPECT_FALSE(exclusive.Lock(0us));
    second.Unlock();
    EXPECT_TRUE(exclusive.Lock(1s));
    EXPECT_FALSE(second.Lock(20ms, Mode::Shared));

    const std::string file = folder / "a.txt";
    logtest::WriteWhole(file, "text");
    std::filesystem::create_hard_link(file, folder / "b.txt");
    const auto open = [](const std::string& name) {
        return TealProxy::UniqueFd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    };
    std::optional<Fundus::Util::OpenFileLock> held(std::in_place, open(file));
    Fundus::Util::OpenFileLock other(open(folder / "b.txt"));
    ASSERT_TRUE(held->Lock(0us));
    EXPECT_FALSE(other.Lock(20ms));
    held.reset();
    EXPECT_TRUE(other.Lock(1s));
}

TEST(FileLockTest, LockFileIsNamedAfterTheFileAndLeftInPlace)
{
    logtest::TestFolder folder;
    const std::string file = folder / "a.log";
    EXPECT_EQ(file + ".lock", Fundus::Util::LockFileName(file));
    EXPECT_TRUE(std::filesystem::exists(file + ".lock"));
    {
        ExclusiveFileLock lock(file);
        ASSERT_TRUE(lock.TryLock());
    }
    EXPECT_TRUE(std::filesystem::exists(file + ".lock"));
    EXPECT_FALSE(std::filesystem::exists(file)); // the guarded file itself is not touched
}

TEST(FileLockTest, PlantedSymlinkIsNotFollowed)
{
    logtest::TestFolder folder;
    const std::string target = folder / "precious.txt";
    logtest::WriteWhole(target, "keep me");
    std::filesystem::create_symlink(target, folder / "a.log.lock");

    EXPECT_THROW(ExclusiveFileLock(folder / "a.log"), std::system_error);
    EXPECT_THROW(Fundus::Util::LockFileName(folder / "a.log"), std::system_error);
    EXPECT_EQ("keep me", logtest::ReadWhole(target));
}

TEST(FileLockTest, MissingFolderThrows)
{
    logtest::TestFolder folder;
    EXPECT_THROW(ExclusiveFileLock(folder / "no/such/a.log"), std::system_error);
}

// A child process holds the lock until the parent tells it to let go.
TEST(FileLockTest, OtherProcessWaitsForTheHolder)
{
    logtest::TestFolder folder;
    const std::string file = folder / "shared.log";
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(0, ::pipe(toParent));
    ASSERT_EQ(0, ::pipe(toChild));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 1;
        {
            ExclusiveFileLock lock(file);
            if (lock.TryLock()) {
                char c = 'L';
                status = ::write(toParent[1], &c, 1) == 1 && ::read(toChild[0], &c, 1) == 1 ? 0 : 1;
            }
        }
        ::_exit(status);
    }

    char c = 0;
    ASSERT_EQ(1, ::read(toParent[0], &c, 1));
    ExclusiveFileLock lock(file);
    EXPECT_FALSE(lock.TryLock());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(lock.Lock(1s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);

    ASSERT_EQ(1, ::write(toChild[1], &c, 1)); // the holder destroys its object and ends
    EXPECT_TRUE(lock.Lock(10s));

    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) {
        ::close(fd);
    }
}

TEST(FileLockTest, ExecdChildDoesNotKeepAHeldLock)
{
    logtest::TestFolder folder;
    const std::string file = folder / "engine.log";
    std::optional<ExclusiveFileLock> held(std::in_place, file);
    ASSERT_TRUE(held->TryLock());

    // A long-lived child started while the lock is held, as an engine process would be.
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {sleepPath, seconds, nullptr};
    pid_t child = 0;
    ASSERT_EQ(0, ::posix_spawn(&child, sleepPath, nullptr, nullptr, argv, environ));

    held.reset();
    ExclusiveFileLock other(file);
    EXPECT_TRUE(other.TryLock()); // would fail if the child had inherited the descriptor

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
