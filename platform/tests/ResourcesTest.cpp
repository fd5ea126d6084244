/*
 * Tests reading and writing embedded resources by numeric id: resource 900's bytes must match its
 * source fixture in memory and once written to a file, an unknown id throws std::out_of_range, an
 * empty resource throws a plain std::runtime_error, and a failed open or a write cut short throws
 * naming the resource and target. The cut-short write runs in a death-test child so its file-size
 * limit ends with that process.
 */
#include "platform/Resources.h"

#include "platform/FileRead.h"
#include "tests/support/ScratchFolder.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using Platform::GetResourceData;
using Platform::WriteResourceToFile;

namespace fs = std::filesystem;

namespace {

// The fixtures under platform/tests/resources, built into this test program.
constexpr int bytesResource = 900;
// Fixture ids; 999, used below, has no fixture.
constexpr int emptyResource = 901;

std::string SourceFile(const char* name)
{
    // TEAL_SOURCE_DIR comes from the build, so the expected bytes are read from the source tree,
    // not from the built program.
    return Platform::ReadWholeFile(std::string(TEAL_SOURCE_DIR) + "/platform/tests/resources/" + name);
}

TEST(ResourcesTest, KnownResourceIsWrittenByteForByte)
{
    const std::string expected = SourceFile("900.bin");
    const auto data = GetResourceData(bytesResource);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()), data.size()), expected);

    const TestSupport::ScratchFolder scratch("teal-res");
    const fs::path target = scratch / "900.bin";
    WriteResourceToFile(bytesResource, target.string());
    const std::string written = Platform::ReadWholeFile(target.string());
    EXPECT_EQ(written, expected);
}

TEST(ResourcesTest, UnknownIdIsTheNotFoundKind)
{
    try {
        GetResourceData(999);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Cannot find resource with id '999' and type '10'.");
    }
    // The target's folder does not exist, yet the error is still out_of_range, which is no
    // runtime_error: the unknown id is refused before any open.
    EXPECT_THROW(WriteResourceToFile(999, "/nonexistent/never-created"), std::out_of_range);
}

TEST(ResourcesTest, EmptyResourceHasNoSize)
{
    try {
        GetResourceData(emptyResource);
        FAIL() << "no exception";
    } catch (const std::out_of_range&) {
        // An empty resource must not look like an unknown one.
        FAIL() << "an empty resource exists; it is not the not-found kind";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot get size of resource.");
    }
}

TEST(ResourcesTest, FailedOpenIsReported)
{
    try {
        // The folder does not exist, so the open fails before any byte is written.
        WriteResourceToFile(bytesResource, "/nonexistent/page.html");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not write resource '900' to file '/nonexistent/page.html'.");
    }
}

// Runs in a child process whose file size is limited to 4 bytes, so that the write fails part way
// (as on a full disk). Exits 0 when the failure was reported and no truncated copy was left behind.
[[noreturn]] void WriteWithLimitedFileSize(const fs::path& target)
{
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, writing past 4 bytes fails with an error instead of ending the child
    // by signal, so the writer meets a failed write part way.
    const rlimit limit{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
        WriteResourceToFile(bytesResource, target.string());
    } catch (const std::runtime_error& e) {
        const std::string expected = "Could not write resource '900' to file '" + target.string() + "'.";
        // Exit 2 is a wrong message or a leftover file, 1 (below) no exception at all; only 0
        // passes.
        std::_Exit(e.what() == expected && !fs::exists(target) ? 0 : 2);
    }
    std::_Exit(1);
}

TEST(ResourcesDeathTest, FailedWriteIsReported)
{
    // The pid in the name keeps parallel runs apart, and the parent removes the file whatever the
    // child left.
    const fs::path target = fs::temp_directory_path() / ("teal-res-limit-" + std::to_string(::getpid()));
    EXPECT_EXIT(WriteWithLimitedFileSize(target), ::testing::ExitedWithCode(0), "");
    fs::remove(target);
}

} // namespace
