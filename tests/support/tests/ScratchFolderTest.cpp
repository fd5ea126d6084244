// Scratch folders honour TMPDIR and leave nothing behind.
#include "tests/support/ScratchFolder.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Sets TMPDIR (unsets it for nothing) for the test's time and puts the old value back.
class TemporaryFolderVariable
{
public:
    // The old value is read before Set changes it; an unset variable stays an empty optional, so
    // the destructor unsets it again rather than setting it to "".
    explicit TemporaryFolderVariable(const std::optional<std::string>& value)
    {
        if (const char* old = std::getenv("TMPDIR")) {
            old_ = old;
        }
        Set(value);
    }
    ~TemporaryFolderVariable() { Set(old_); }
    TemporaryFolderVariable(const TemporaryFolderVariable&) = delete;
    TemporaryFolderVariable& operator=(const TemporaryFolderVariable&) = delete;

private:
    static void Set(const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv("TMPDIR", value->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    std::optional<std::string> old_;
};

TEST(ScratchFolder, IsMadeBelowTmpdirPrivateAndRemovedWithItsContent)
{
    const TestSupport::ScratchFolder outer("teal-scratch-outer");
    // The outer folder is made under the real base before TMPDIR points into it, so the inner
    // scratch folder is the only thing made in it.
    const TemporaryFolderVariable variable(outer.Path().string());
    fs::path made;
    {
        const TestSupport::ScratchFolder scratch("teal-scratch");
        made = scratch.Path();
        EXPECT_EQ(made.parent_path(), outer.Path());
        // rfind starting at position 0 can only match at the start, so this checks that the name
        // begins with the prefix.
        EXPECT_EQ(made.filename().string().rfind("teal-scratch-", 0), 0u) << made;
        struct stat status
        {
        };
        ASSERT_EQ(::stat(made.c_str(), &status), 0);
        // Only the permission bits are compared with mkdtemp's 0700.
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        fs::create_directories(scratch / "sub");
        std::ofstream(scratch / "sub" / "file") << "x";
    }
    // The inner object has ended, so the folder and its nested content are gone and the outer
    // folder is empty again.
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::is_empty(outer.Path()));
}

TEST(ScratchFolder, WithoutTmpdirTheBaseIsTmp)
{
    // Both an unset and an empty TMPDIR must fall back to /tmp.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        const TemporaryFolderVariable variable(value);
        EXPECT_EQ(TestSupport::ScratchBase(), fs::path("/tmp"));
    }
}

TEST(ScratchFolder, AFolderThatCannotBeMadeIsAnError)
{
    const TestSupport::ScratchFolder outer("teal-scratch-outer");
    // TMPDIR names a folder that does not exist, so mkdtemp fails.
    const TemporaryFolderVariable variable((outer / "missing").string());
    EXPECT_THROW(TestSupport::MakeScratchFolder("teal-scratch"), std::runtime_error);
}

} // namespace
