/*
 * Tests three things from the folder settings: relative paths are resolved against the folder
 * current at the first InitHomeFolder call; PathExists works; and Terminate prints "<name>:
 * Terminate", removes the process temporary folder and exits with code 0.
 */
#include "base/config/FolderSettings.h"

#include "WebServer/Common/Terminate.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using TealProxy::AbsolutePathFromHome;
using TealProxy::InitHomeFolder;
using TealProxy::PathExists;
using TealProxy::SetProcessTemporaryFolder;
using TealProxy::Terminate;

namespace fs = std::filesystem;

namespace {

TEST(FolderSettingsTest, PathsAreMadeAbsoluteAgainstTheFirstStartupFolder)
{
    // The working folder is restored before the expectations run, so a failure cannot leave later
    // tests running in the scratch folder.
    const fs::path original = fs::current_path();
    const TestSupport::ScratchFolder scratch("teal-start");
    const fs::path first = scratch.Path();
    fs::create_directories(first / "later");
    fs::current_path(first);
    InitHomeFolder();
    fs::current_path(first / "later");
    InitHomeFolder(); // a second command-line pass keeps the first folder

    const std::string relative = AbsolutePathFromHome("gui/index.html");
    // An absolute path comes back unchanged.
    const std::string absolute = AbsolutePathFromHome("/srv/gui");
    fs::current_path(original);

    EXPECT_EQ(relative, (first / "gui/index.html").string());
    EXPECT_EQ(absolute, "/srv/gui");
}

TEST(FolderSettingsTest, PathExists)
{
    EXPECT_TRUE(PathExists(fs::temp_directory_path().string()));
    EXPECT_FALSE(PathExists("/nonexistent/path"));
    // An empty path counts as not existing.
    EXPECT_FALSE(PathExists(""));
}

// Runs in a child process: standard output goes to a file the parent reads.
[[noreturn]] void TerminateWithOutputTo(const fs::path& output)
{
    // The redirect happens only in the death-test child. Exit code 3 marks a failed redirect, so
    // it cannot pass for the expected 0.
    if (std::freopen(output.c_str(), "w", stdout) == nullptr) { // NOLINT(cppcoreguidelines-owning-memory)
        std::_Exit(3);
    }
    Terminate("CLI");
}

TEST(TerminateDeathTest, RemovesTheTemporaryFolderAndEndsWithCodeZero)
{
    // The process id keeps concurrent test runs from sharing the folder.
    const fs::path base = fs::temp_directory_path() / ("teal-term-" + std::to_string(::getpid()));
    const fs::path folder = base / "TealProxy-uuid";
    fs::create_directories(folder / "session");
    std::ofstream(folder / "session" / "upload.bin") << "data";
    SetProcessTemporaryFolder(folder.string());

    const fs::path output = base / "stdout.txt";
    EXPECT_EXIT(TerminateWithOutputTo(output), ::testing::ExitedWithCode(0), "");
    // Cleared so the parent's settings no longer name a folder the child has removed.
    SetProcessTemporaryFolder("");

    // The child wrote this file through its redirected standard output; the parent reads it back
    // here.
    EXPECT_EQ(TestSupport::ReadFile(output), "CLI: Terminate\n");
    EXPECT_FALSE(fs::exists(folder));
    fs::remove_all(base);
}

} // namespace
