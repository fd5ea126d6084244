/*
 * Tests the file helpers and path joining. WriteFileText replaces a file's whole content, keeps an
 * existing file's mode and a symlink it is written through, and leaves the old content and no
 * extra file when a write fails. ReadFileText returns the bytes as stored or, with false, with
 * line ends turned into LF. Failures arrive as ProxyException, whose JSON carries an errorCode
 * that ErrorCodeOf picks out. Each test works in a scratch folder made in SetUp and removed in
 * TearDown.
 */
#include "proxy/document/FileText.h"

#include "proxy/json/ProxyException.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace TealProxy {
namespace {

namespace fs = std::filesystem;

class FileText : public ::testing::Test
{
protected:
    void SetUp() override { folder_ = TestSupport::MakeScratchFolder("proxy-filetext"); }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload of remove_all reports failures through the code instead of
        // throwing, so cleanup cannot throw out of TearDown.
        fs::remove_all(folder_, ignored);
    }
    static std::string Contents(const fs::path& path) { return TestSupport::ReadFile(path); }
    // Returns 50008 or 50009 when that code is in the exception's JSON, records a failure for any
    // other ProxyException, and returns 0 when the call does not throw.
    static int ErrorCodeOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const ProxyException& error) {
            const std::string& json = error.Json();
            for (int code : {50008, 50009}) {
                if (json.find("\"errorCode\":" + std::to_string(code)) != std::string::npos) {
                    return code;
                }
            }
            ADD_FAILURE() << json;
        }
        return 0;
    }

    fs::path folder_;
};

TEST_F(FileText, WritesReplaceTheFileAndReadsGiveItBack)
{
    const std::string path = (folder_ / "message.tlx").string();
    const std::string bytes("A\r\nB\rC\0D", 8);
    // A mask of 027 clears group write and all other-user bits; a file created with 0666 under it
    // ends as the 0640 checked below.
    const mode_t mask = ::umask(027);
    WriteFileText(path, bytes);
    ::umask(mask);
    struct stat created = {};
    ASSERT_EQ(::stat(path.c_str(), &created), 0);
    EXPECT_EQ(created.st_mode & 07777, 0640U); // a new file follows the umask
    EXPECT_EQ(ReadFileText(path), bytes);
    // With false, both the CR LF pair and the lone CR become LF, so the 8 bytes become 7 and the
    // embedded NUL stays.
    EXPECT_EQ(ReadFileText(path, false), std::string("A\nB\nC\0D", 7));

    ::chmod(path.c_str(), 0640);
    WriteFileText(path, "second");
    EXPECT_EQ(Contents(path), "second");
    struct stat info = {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640U);

    // An empty write still leaves a readable, empty file.
    WriteFileText(path, "");
    EXPECT_EQ(ReadFileText(path), "");
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(FileText, WritingThroughALinkKeepsTheLink)
{
    const fs::path target = folder_ / "real.ad3";
    WriteFileText(target.string(), "old");
    fs::create_symlink(target, folder_ / "link.ad3");
    WriteFileText((folder_ / "link.ad3").string(), "new");
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.ad3"));
    EXPECT_EQ(Contents(target), "new");
}

TEST_F(FileText, FailuresRaiseTheirErrorsAndKeepTheOldFile)
{
    EXPECT_EQ(ErrorCodeOf([&] { ReadFileText((folder_ / "missing").string()); }), 50008);
    EXPECT_EQ(ErrorCodeOf([&] { ReadFileText(folder_.string()); }), 50008);
    // A write into a folder that does not exist fails with 50009, the code for write failures,
    // while both failed reads give 50008.
    EXPECT_EQ(ErrorCodeOf([&] { WriteFileText((folder_ / "no-folder" / "x").string(), "x"); }), 50009);

    // A write that runs out of room part-way leaves the previous content whole.
    const std::string path = (folder_ / "keep.tlx").string();
    WriteFileText(path, "previous content");
    struct rlimit saved = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that going over RLIMIT_FSIZE makes the write fail with an error
    // instead of ending the test process.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 4096 bytes is far below the 100000-byte write, so the write stops part-way.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int code = ErrorCodeOf([&] { WriteFileText(path, std::string(100000, 'x')); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(code, 50009);
    EXPECT_EQ(Contents(path), "previous content");
    // One entry means the failed write left nothing else behind in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST(JoinPaths, PartsAreJoinedAsText)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* c;
        const char* joined;
    };
    // Slashes at the joins are collapsed and empty parts are skipped; a leading slash on a later
    // part does not restart from the root as std::filesystem's operator/ would, so "/etc/passwd"
    // stays under "/base".
    const Case cases[] = {
        {"home", "user", "file.tlx", "home/user/file.tlx"},
        {"home/", "/user", "", "home/user"},
        {"", "user", "file", "user/file"},
        {"/base", "/etc/passwd", "", "/base/etc/passwd"},
        {"", "", "", ""},
        {"a/", "b/", "c", "a/b/c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinPaths(c.a, c.b, c.c), c.joined) << c.a << "|" << c.b << "|" << c.c;
    }
    EXPECT_EQ(JoinPathPair("folder", "name"), "folder/name");
}

} // namespace
} // namespace TealProxy
