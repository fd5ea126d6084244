// The temporary-file owner: a private, close-on-exec file that is gone again unless renamed into place.
#include "platform/TemporaryFile.h"

#include "platform/FdWrite.h"
#include "platform/FileRead.h"
#include "platform/UniqueFd.h"
#include "tests/support/ScratchFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Each test has its own scratch folder; Empty tells whether every temporary the test made is gone
// again.
class TemporaryFileTest : public ::testing::Test
{
protected:
    bool Empty() const { return fs::is_empty(folder_); }

    const TestSupport::ScratchFolder scratch_{"teal-tempfile"};
    const fs::path folder_ = scratch_.Path();
};

TEST_F(TemporaryFileTest, IsPrivateAndClosedAtExec)
{
    // The constructor takes a path prefix and adds a random suffix, so the name only starts with
    // "part.".
    const Platform::TemporaryFile file((folder_ / "part.").string());
    ASSERT_TRUE(file.Valid());
    EXPECT_EQ(file.Path().rfind((folder_ / "part.").string(), 0), 0U) << file.Path();
    EXPECT_EQ(::fcntl(file.Fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    struct stat status = {};
    ASSERT_EQ(::fstat(file.Fd(), &status), 0);
    // Permission bits, set-id and sticky bits included, must be exactly 0600: readable and
    // writable by the owner only.
    EXPECT_EQ(status.st_mode & 07777, 0600U);
}

TEST_F(TemporaryFileTest, IsRemovedUnlessRenamedIntoPlace)
{
    const fs::path target = folder_ / "state.xml";
    {
        // HiddenPrefixBeside puts the temporary in the target's own folder under the prefix
        // ".state.xml.".
        Platform::TemporaryFile abandoned(Platform::TemporaryFile::HiddenPrefixBeside(target));
        ASSERT_TRUE(abandoned.Valid());
        EXPECT_EQ(fs::path(abandoned.Path()).filename().string().rfind(".state.xml.", 0), 0U);
        ASSERT_TRUE(Platform::WriteAll(abandoned.Fd(), "part", 4));
    }
    // Leaving the scope without RenameTo removes the file even after data was written into it.
    EXPECT_TRUE(Empty()) << "a file given up on is removed";

    fs::create_directory(target); // a folder in the target's place: the rename fails
    {
        Platform::TemporaryFile refused(Platform::TemporaryFile::HiddenPrefixBeside(target));
        EXPECT_EQ(refused.Close(), 0);
        // RenameTo returns the errno of the failed rename, here EISDIR, instead of throwing; the
        // file is still removed when it goes out of scope.
        EXPECT_EQ(refused.RenameTo(target), EISDIR);
    }
    // The blocking folder is removed first so Empty checks only that no temporary was left.
    fs::remove(target);
    EXPECT_TRUE(Empty()) << "a file whose rename failed is removed";

    {
        Platform::TemporaryFile kept(Platform::TemporaryFile::HiddenPrefixBeside(target));
        ASSERT_TRUE(Platform::WriteAll(kept.Fd(), "whole", 5));
        EXPECT_EQ(kept.Close(), 0);
        EXPECT_EQ(kept.RenameTo(target), 0);
    }
    EXPECT_EQ(Platform::ReadWholeFile(target.string()), "whole");
    // Only the target remains: the temporary's own name is gone after the rename.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// Created, not replaced: a name another writer took first keeps that writer's file.
TEST_F(TemporaryFileTest, CreatingTakesOnlyAFreeName)
{
    const fs::path target = folder_ / "new.txt";
    {
        Platform::TemporaryFile first(Platform::TemporaryFile::HiddenPrefixBeside(target));
        ASSERT_TRUE(Platform::WriteAll(first.Fd(), "first", 5));
        EXPECT_EQ(first.Close(), 0);
        Platform::TemporaryFile second(Platform::TemporaryFile::HiddenPrefixBeside(target));
        ASSERT_TRUE(Platform::WriteAll(second.Fd(), "second", 6));
        EXPECT_EQ(second.Close(), 0);
        // CreateAs returns 0 or an errno, and refuses a name that already exists with EEXIST, so
        // the first to claim the name keeps it and second's data never reaches it.
        EXPECT_EQ(first.CreateAs(target), 0);
        EXPECT_EQ(second.CreateAs(target), EEXIST);
    }
    EXPECT_EQ(Platform::ReadWholeFile(target.string()), "first");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
        << "the file refused its name is removed";
}

// Made, renamed and removed through the folder's descriptor: once the folder's path leads to
// another folder, every step still happens in the one held.
TEST_F(TemporaryFileTest, InAHeldFolderEveryStepStaysInThatFolder)
{
    fs::create_directory(folder_ / "held");
    // O_PATH gives a handle to the folder itself; renaming it to "moved" and making a fresh "held"
    // leaves the handle on the moved folder while the path names another.
    const TealProxy::UniqueFd held(::open((folder_ / "held").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(held.Valid());
    fs::rename(folder_ / "held", folder_ / "moved");
    fs::create_directory(folder_ / "held");
    {
        Platform::TemporaryFile abandoned(held.Get(), ".state.xml.");
        ASSERT_TRUE(abandoned.Valid());
        // Made from a folder descriptor, Path() holds only the name within that folder, so it is
        // joined to "moved".
        EXPECT_TRUE(fs::exists(folder_ / "moved" / abandoned.Path())) << abandoned.Path();
    }
    {
        Platform::TemporaryFile kept(held.Get(), ".state.xml.");
        ASSERT_TRUE(kept.Valid());
        EXPECT_EQ(kept.Path().rfind(".state.xml.", 0), 0U) << kept.Path();
        // The six added characters are the random suffix.
        EXPECT_EQ(kept.Path().size(), std::string(".state.xml.").size() + 6);
        struct stat status = {};
        ASSERT_EQ(::fstat(kept.Fd(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600U);
        EXPECT_EQ(::fcntl(kept.Fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        ASSERT_TRUE(Platform::WriteAll(kept.Fd(), "whole", 5));
        EXPECT_EQ(kept.Close(), 0);
        // The new name is taken within the held folder, not the current directory.
        EXPECT_EQ(kept.RenameTo("state.xml"), 0);
    }
    EXPECT_EQ(Platform::ReadWholeFile((folder_ / "moved" / "state.xml").string()), "whole");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "moved"), fs::directory_iterator()), 1)
        << "the abandoned file is removed";
    // The new "held" at the old path must have received nothing.
    EXPECT_TRUE(fs::is_empty(folder_ / "held"));
}

TEST_F(TemporaryFileTest, AFolderThatIsMissingIsReportedThroughErrno)
{
    // errno is cleared first so ENOENT can only come from the constructor's failed create.
    errno = 0;
    const Platform::TemporaryFile file((folder_ / "missing" / "part.").string());
    EXPECT_FALSE(file.Valid());
    EXPECT_EQ(errno, ENOENT);
    // An invalid file also reports an empty path.
    EXPECT_TRUE(file.Path().empty());
}

} // namespace
