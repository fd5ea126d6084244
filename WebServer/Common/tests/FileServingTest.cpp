/*
 * Tests readfile, which copies a file named by path components under a root folder to a stream and
 * sets a content type from a given name. The tests cover four things: the bytes arrive unchanged,
 * NULs included; the type follows the exact-case extension table; components with ".." or an
 * embedded NUL are refused with status 400 before the file system is touched; and only regular
 * files are served.
 */
#include "WebServer/Common/FileServing.h"

#include "WebServer/Common/HttpException.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;
using TealProxy::HttpServer::HttpExceptImpl;
using TealProxy::HttpServer::readfile;

namespace {

// root_ is declared after scratch_ and is initialised from it, so the two members must stay in
// this order.
class FileServingTest : public ::testing::Test
{
protected:
    void SetUp() override { fs::create_directories(root_ / "sub"); }

    void Write(const fs::path& path, const std::string& content)
    {
        // Binary mode so the embedded NUL and every byte are written as given.
        std::ofstream(path, std::ios::binary) << content;
    }

    const TestSupport::ScratchFolder scratch_{"teal-serve"};
    const fs::path root_ = scratch_.Path();
};

TEST_F(FileServingTest, ServesTheFileWithTheTypeOfItsName)
{
    // Forty thousand bytes plus a NUL and "end" show that the whole file is copied and that
    // copying does not stop at a NUL.
    const std::string content = std::string(40000, 'x') + std::string("\0end", 4);
    Write(root_ / "sub" / "index.html", content);
    Write(root_ / "sub" / "logo.PNG", "png");

    std::ostringstream out;
    std::string type;
    readfile(type, out, root_.string(), {"sub", "index.html"}, "index.html");
    EXPECT_EQ(out.str(), content);
    EXPECT_EQ(type, "text/html");

    std::ostringstream logo;
    // A root with a trailing slash gives the same result. "PNG" in upper case is not in the table,
    // so the fallback type comes back.
    readfile(type, logo, root_.string() + "/", {"sub", "logo.PNG"}, "logo.PNG");
    EXPECT_EQ(logo.str(), "png");
    EXPECT_EQ(type, "text/plain; charset=utf-8");
}

TEST_F(FileServingTest, ParentComponentsAreRefusedBeforeTheFileSystem)
{
    // The expected texts show the components joined with '/', and the third one cut off at the
    // embedded NUL.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"x", "..", "y"}, "Error(400) Wrong Format x/../y"},
        {{"..", "etc", "passwd"}, "Error(400) Wrong Format ../etc/passwd"},
        {{"a", std::string("b\0.html", 7)}, "Error(400) Wrong Format a/b"},
    };
    for (const auto& [components, text] : cases) {
        std::ostringstream out;
        std::string type = "unchanged";
        try {
            // The root does not exist, so any check that reached the file system would fail with a
            // different error than the 400 expected here.
            readfile(type, out, "/nonexistent-root", components, components.back());
            ADD_FAILURE() << "no exception for " << text;
        } catch (const HttpExceptImpl& e) {
            EXPECT_EQ(e.status(), 400);
            EXPECT_EQ(std::string(e.what()), text);
        }
        EXPECT_EQ(type, "unchanged");
        EXPECT_TRUE(out.str().empty());
    }
}

TEST_F(FileServingTest, OnlyRegularFilesAreServed)
{
    // A blocking open of a FIFO with no writer would wait, so this case also shows the pipe is
    // refused without the test hanging.
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
    for (const char* name : {"missing.html", "sub", "pipe"}) {
        std::ostringstream out;
        std::string type;
        try {
            readfile(type, out, root_.string(), {name}, name);
            ADD_FAILURE() << "no exception for " << name;
        } catch (const std::runtime_error& e) {
            // The reason follows, so a shortage of descriptors can be told from a missing file.
            EXPECT_EQ(std::string(e.what()).rfind("Could not open file", 0), 0U) << e.what() << ": " << name;
        }
    }
}

} // namespace
