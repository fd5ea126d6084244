// The identity check of hidden folders fails closed: where it cannot look (a folder it cannot
// examine, a tree deeper than it searches) every file counts as hidden, never as found nowhere.
#include "proxy/HiddenIdentities.h"

#include "proxy/tests/ProxyTestSupport.h"

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using TealProxy::ProxyFunctions::FileKey;
using TealProxy::ProxyFunctions::IsHiddenIdentity;
using TealProxy::ProxyFunctions::kDeepestHiddenFolder;

FileKey KeyOf(const fs::path& file)
{
    struct stat status
    {
    };
    EXPECT_EQ(::lstat(file.c_str(), &status), 0) << file;
    return FileKey{status.st_dev, status.st_ino};
}

// The folder `levels` folders below top, made with every folder between.
fs::path Below(const fs::path& top, int levels)
{
    fs::path folder = top;
    for (int level = 0; level < levels; ++level) {
        folder /= "d";
    }
    fs::create_directories(folder);
    return folder;
}

TEST(HiddenIdentity, WhereTheSearchCannotLookEveryFileIsHidden)
{
    ProxyTest::ScratchFolder scratch;
    const fs::path mine = scratch.Path() / "mine.tlx";
    std::ofstream(mine) << "MINE";
    const fs::path searched = scratch.Path() / "searched";
    const fs::path bottom = Below(searched, kDeepestHiddenFolder) / "copy.tlx";
    std::ofstream(bottom) << "SECRET";
    const fs::path tooDeep = scratch.Path() / "too deep";
    Below(tooDeep, kDeepestHiddenFolder + 1);

    const struct
    {
        const char* what;
        fs::path file;
        fs::path folder;
        bool hidden;
    } cases[] = {
        {"a file at the bottom of the deepest tree searched", bottom, searched, true},
        {"a file outside a tree as deep as the search goes", mine, searched, false},
        {"any file beside a tree deeper than the search goes", mine, tooDeep, true},
        // stat fails with ENAMETOOLONG, for root too.
        {"any file beside a folder that cannot be examined", mine, scratch.Path() / std::string(4200, 'n'),
         true},
        {"a file beside a folder that is not there", mine, scratch.Path() / "missing", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsHiddenIdentity(KeyOf(c.file), {c.folder}, {}), c.hidden) << c.what;
    }
}

} // namespace
