// Whether a path lies in a folder: by whole components, as written or with links resolved.
#include "platform/PathInside.h"

#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

// Each case pins one rule: "/data/shared-x/a" and "/data/share" fail because only whole components
// count, "/data/Shared/a" fails because case matters, and a trailing slash on either side changes
// nothing.
TEST(PathLiesIn, ComparesWholeComponentsAsWritten)
{
    struct Case
    {
        const char* path;
        const char* folder;
        bool inside;
    };
    // The ".." and "." cases show the path is normalized lexically first, so
    // "/data/other/../shared/a" lies in "/data/shared" but "/data/shared/../secret" does not; a
    // relative path matches only a relative folder, and an empty path or folder is never inside.
    const Case cases[] = {
        {"/data/shared", "/data/shared", true},
        {"/data/shared/a/b.xsl", "/data/shared", true},
        {"/data/shared/a", "/data/shared/", true},
        {"/data/shared/", "/data/shared", true},
        {"/data/shared-x/a", "/data/shared", false},
        {"/data/share", "/data/shared", false},
        {"/data", "/data/shared", false},
        {"/data/Shared/a", "/data/shared", false},
        {"/data/shared/../secret", "/data/shared", false},
        {"/data/other/../shared/a", "/data/shared", true},
        {"/data/shared/./a", "/data/./shared", true},
        {"home/a.tlx", "home", true},
        {"/home/a.tlx", "home", false},
        {"a.tlx", "", false},
        {"", "/data", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform::PathLiesIn(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
    }
}

// "out" leads outside the root, "in" is a relative link to a folder within it, and "alias" names
// the root itself from outside it.
TEST(ResolvedPathLiesIn, FollowsLinksAsFarAsThePathExists)
{
    const TestSupport::ScratchFolder scratch("teal-inside");
    const fs::path root = scratch.Path() / "root";
    fs::create_directories(root / "folder");
    fs::create_directories(scratch.Path() / "outside");
    fs::create_symlink(scratch.Path() / "outside", root / "out");
    fs::create_symlink("folder", root / "in");
    fs::create_symlink(root, scratch.Path() / "alias");

    // "new.tlx" is never created, so these show resolving stops where the path ends and the
    // missing last name is kept.
    EXPECT_TRUE(Platform::ResolvedPathLiesIn((root / "folder" / "new.tlx").string(), root.string()));
    EXPECT_TRUE(Platform::ResolvedPathLiesIn((root / "in" / "new.tlx").string(), root.string()));
    EXPECT_FALSE(Platform::ResolvedPathLiesIn((root / "out" / "new.tlx").string(), root.string()));
    // The folder side is resolved too: reached through "alias", it still contains the root's own
    // folder.
    EXPECT_TRUE(
        Platform::ResolvedPathLiesIn((root / "folder").string(), (scratch.Path() / "alias").string()));
    EXPECT_FALSE(Platform::ResolvedPathLiesIn((root / "folder").string(), ""));
    EXPECT_FALSE(Platform::ResolvedPathLiesIn("", root.string()));
}
