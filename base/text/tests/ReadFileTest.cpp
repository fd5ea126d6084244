// Whole-file reads with the system's exception: the I/O kind and text, and the out text untouched.
#include "base/text/ReadFile.h"

#include "base/errors/Exception.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using TextConversion::ReadFileToString;

namespace fs = std::filesystem;

namespace {

// Each test gets its own scratch folder, and folder_ is declared after scratch_ so that it is
// initialised from a folder that already exists.
class ReadFileTest : public ::testing::Test
{
protected:
    const TestSupport::ScratchFolder scratch_{"teal-readfile"};
    const fs::path folder_ = scratch_.Path();
};

TEST_F(ReadFileTest, ReadsTheWholeFile)
{
    // A NUL and a CR LF inside the bytes show that the read neither stops at NUL nor translates
    // line ends.
    const std::string bytes("a\0b\r\n", 5);
    std::ofstream(folder_ / "data.bin", std::ios::binary) << bytes;
    // The prior value shows that out is replaced, not appended to.
    std::string out = "previous";
    ReadFileToString((folder_ / "data.bin").string(), std::ios::binary, out);
    EXPECT_EQ(out, bytes);
}

TEST_F(ReadFileTest, UnreadableFileThrowsTheIOKindAndKeepsTheOutText)
{
    // A missing file and a folder, which cannot be read as a file, must both fail the same way.
    for (const fs::path& path : {folder_ / "missing.txt", folder_}) {
        std::string out = "previous";
        try {
            ReadFileToString(path.string(), std::ios::binary, out);
            ADD_FAILURE() << "no exception for " << path;
        } catch (const TEAL::IOException& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to read from file '" + path.string() + "'.");
            EXPECT_STREQ(e.Head()->File(), "ReadFile");
        }
        EXPECT_EQ(out, "previous");
    }
}

} // namespace
