// The sweep of what killed writes left: only names the caller owns, only when nothing was written
// into them lately (a folder counts its content too), never a link.
#include "platform/StaleTemporaries.h"

#include "tests/support/ScratchFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch folder; Make writes a small file in it and, when old is true,
// sets its write time an hour back so the sweep sees it as stale.
class StaleTemporariesTest : public ::testing::Test
{
protected:
    fs::path Make(const std::string& name, bool old)
    {
        const fs::path path = folder_ / name;
        std::ofstream(path) << "part";
        if (old) {
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
        return path;
    }

    // scratch_ is declared before folder_, so it is built first and folder_ can take its path.
    const TestSupport::ScratchFolder scratch_{"teal-stale"};
    const fs::path folder_ = scratch_.Path();
};

// A target test that accepts every name, leaving only the hidden-temporary pattern to decide.
bool AnyTarget(std::string_view name)
{
    return Platform::IsHiddenTemporaryName(name, [](std::string_view) { return true; });
}

TEST_F(StaleTemporariesTest, NamesOfHiddenTemporaries)
{
    const auto ofOrder = [](std::string_view name) {
        return Platform::IsHiddenTemporaryName(name,
                                               [](std::string_view target) { return target == "order.tlx"; });
    };
    // The pattern is a leading dot, a target the callback accepts, a dot and exactly six letters
    // or digits; a missing dot, five characters, a hyphen, no suffix, another target, an empty
    // target or seven characters each fail.
    EXPECT_TRUE(ofOrder(".order.tlx.aB3dE9"));
    for (const char* name : {"order.tlx.aB3dE9", ".order.tlx.aB3dE", ".order.tlx.aB3d-9", ".order.tlx",
                             ".other.tlx.aB3dE9", "..aB3dE9", ".order.tlx.aB3dE9x"}) {
        EXPECT_FALSE(ofOrder(name)) << name;
    }
}

TEST_F(StaleTemporariesTest, RemovesOnlyStaleEntriesOfItsOwnNames)
{
    const fs::path stale = Make(".1.tlt.Qw3rT5", true);
    const fs::path fresh = Make(".2.tlt.Qw3rT5", false);
    const fs::path notOurs = Make("1.tlt", true);
    // A link bearing a temporary's name must be left alone even when what it points at is old.
    fs::create_directory_symlink(folder_, folder_ / ".link.tlt.Qw3rT5");
    // The folder's own write time is set back after every entry is made, since adding them updated
    // it.
    fs::last_write_time(folder_, fs::file_time_type::clock::now() - std::chrono::hours(1));

    // Of the entries, only ".1.tlt.Qw3rT5" is both a temporary's name and old; the count returned
    // is the number removed.
    EXPECT_EQ(Platform::RemoveStaleTemporaries(folder_, AnyTarget), 1U);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(notOurs));
    EXPECT_TRUE(fs::is_symlink(folder_ / ".link.tlt.Qw3rT5"));
}

TEST_F(StaleTemporariesTest, AFolderGoesWithItsContentOnlyWhenNothingInItWasWrittenLately)
{
    const auto staging = [](std::string_view name) { return name.rfind(".tmp-", 0) == 0; };
    // Both staging folders get an old file; ".tmp-2" then gets a fresh one too, and both folders'
    // times are set back afterwards because adding files updated them.
    for (const char* name : {".tmp-1", ".tmp-2"}) {
        fs::create_directory(folder_ / name);
        Make(std::string(name) + "/package.def", true);
    }
    Make(".tmp-2/templates.def", false); // an import still writing
    for (const char* name : {".tmp-1", ".tmp-2"}) {
        fs::last_write_time(folder_ / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    // Only ".tmp-1" goes: ".tmp-2" is kept whole because one file inside is fresh, though the
    // folder and its other file are old.
    EXPECT_EQ(Platform::RemoveStaleTemporaries(folder_, staging), 1U);
    EXPECT_FALSE(fs::exists(folder_ / ".tmp-1"));
    EXPECT_TRUE(fs::exists(folder_ / ".tmp-2" / "templates.def"));
    // A folder that is not there is nothing to sweep.
    EXPECT_EQ(Platform::RemoveStaleTemporaries(folder_ / "missing", staging), 0U);
}

} // namespace
