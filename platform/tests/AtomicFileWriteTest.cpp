// Whole-file replacement: the new content and mode arrive, and no temporary file is left behind,
// whether the write succeeds or fails.
#include "platform/AtomicFileWrite.h"

#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace fs = std::filesystem;

namespace {

class AtomicFileWrite : public ::testing::Test
{
protected:
    std::size_t EntryCount() const
    {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    static std::string Read(const fs::path& path) { return TestSupport::ReadFile(path); }

    const TestSupport::ScratchFolder scratch_{"teal-atomic"};
    const fs::path folder_ = scratch_.Path();
};

} // namespace

TEST_F(AtomicFileWrite, ReplacesTheContentAndSetsTheMode)
{
    const fs::path target = folder_ / "state.def";
    std::ofstream(target) << "an older and longer content";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_EQ(Platform::WriteFileAtomically(target, std::string("new\0text", 8), 0644), 0);

    EXPECT_EQ(Read(target), std::string("new\0text", 8));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(EntryCount(), 1U);
}

TEST_F(AtomicFileWrite, AFailedWriteLeavesNoTemporaryFileAndSaysWhy)
{
    // A folder in the target's place: the rename over it fails after everything else succeeded.
    const fs::path target = folder_ / "taken";
    fs::create_directory(target);
    EXPECT_EQ(Platform::WriteFileAtomically(target, "text", 0644), EISDIR);
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(EntryCount(), 1U);

    EXPECT_EQ(Platform::WriteFileAtomically(folder_ / "missing" / "file", "text", 0644), ENOENT);
}
