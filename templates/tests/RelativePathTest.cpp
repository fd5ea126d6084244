// Custom files stored relative to the editor's data folder.
#include "templates/RelativePath.h"

#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using TealProxy::Templates::MakeRelativePath;

// Builds a scratch tree of data/sub, a sibling folder sib and a link named link that points at
// data, then checks each case against MakeRelativePath. A file below the base loses the base's
// prefix. A sibling climbs with "..": root/sib/f.xsl against root/data goes up one level to root,
// then into sib, giving "../sib/f.xsl".
TEST(RelativePath, CustomFilesAreStoredRelativeToTheDataFolder)
{
    const TestSupport::ScratchFolder scratch("relpath");
    const fs::path& root = scratch.Path();
    fs::create_directories(root / "data" / "sub");
    fs::create_directories(root / "sib");
    // The link is needed by the two cases that reach data through link, once on the file side and
    // once on the base side.
    fs::create_symlink(root / "data", root / "link");
    const std::string data = (root / "data").string();
    // The base itself gives "./" with or without a trailing slash. A path that is already relative
    // comes back unchanged, and so does any file when the base is empty.
    const struct
    {
        std::string file;
        std::string base;
        std::string expected;
    } cases[] = {
        {(root / "data" / "sub" / "f.xsl").string(), data, "sub/f.xsl"},
        {(root / "sib" / "f.xsl").string(), data, "../sib/f.xsl"},
        {data, data, "./"},
        {data + "/", data, "./"},
        {"views/f.xsl", data, "views/f.xsl"},
        {(root / "sib" / "f.xsl").string(), "", (root / "sib" / "f.xsl").string()},
        // Links are resolved on both sides.
        {(root / "link" / "sub" / "f.xsl").string(), data, "sub/f.xsl"},
        {(root / "data" / "f.xsl").string(), (root / "link").string(), "f.xsl"},
        // A file that does not exist still gets its relative form.
        {(root / "data" / "missing" / "f.xsl").string(), data, "missing/f.xsl"},
    };
    for (const auto& c : cases) {
        // Streaming the file and base makes a failing case identifiable among the others in the
        // loop.
        EXPECT_EQ(MakeRelativePath(c.file, c.base), c.expected) << c.file << " against " << c.base;
    }
}

} // namespace
