// What someone starting the program for the first time meets: the server says where it answers
// and where it logs, and a start clears the temporary folders a killed run left behind.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/E2eSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <set>

namespace {

using namespace E2e;
using namespace std::chrono_literals;

std::set<std::filesystem::path> Folders(const std::filesystem::path& base)
{
    std::set<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(base)) {
        folders.insert(entry.path());
    }
    return folders;
}

TEST(FirstRun, TheServerPrintsItsUrlAndWhereItLogs)
{
    const Installation installation;
    const std::uint16_t port = FreePort();
    Program program(installation, {"--server", "-p", std::to_string(port), "-f", installation.Root().string(),
                                   "--log", installation.LogFile().string()});
    EXPECT_EQ(program.WaitForUrlPort(), port);
    EXPECT_EQ(program.FirstLine(), "http://127.0.0.1:" + std::to_string(port) + "/forms.html");
    EXPECT_EQ(Get(port, "/forms.html").status, 200);
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForExit(10s).has_value());
    EXPECT_NE(program.Output().find("\nLog: " + installation.LogFile().string() + "\n"), std::string::npos)
        << program.Output();
    EXPECT_EQ(program.Output().find("No start page"), std::string::npos) << program.Output();
}

// A fresh build has no browser pages: the start says so instead of leaving a bare 404 to explain.
TEST(FirstRun, AMissingStartPageIsNamedAtStart)
{
    const Installation installation;
    const std::filesystem::path empty = installation.Folder() / "no-pages";
    std::filesystem::create_directories(empty);
    Program program(installation,
                    {"-p", "0", "-f", empty.string(), "--log", installation.LogFile().string()});
    program.WaitForUrlPort();
    // The console reads its commands after it has said what it had to say at start.
    program.Send("exit");
    ASSERT_TRUE(program.WaitForExit(10s).has_value());
    EXPECT_NE(program.Output().find("\nNo start page at " + (empty / "forms.html").string() +
                                    ": the editor's browser pages are installed separately"),
              std::string::npos)
        << program.Output();
}

// Without a configured auto-recover folder the engine's is "autorecover" below the data folder,
// made with the first copy: a run that saved nothing leaves none there, nor anywhere else.
TEST(FirstRun, AConsoleRunThatSavedNothingLeavesNoAutoRecoverFolder)
{
    const Installation installation;
    installation.SetConfig(ConfigKeys::TEALData, (installation.Folder() / "data").string());
    Program program(installation,
                    {"-p", "0", "-f", installation.Root().string(), "--log", installation.LogFile().string()},
                    Program::Engine::Real);
    const std::uint16_t port = program.WaitForUrlPort();
    const std::string session = NewSession(port);
    ASSERT_FALSE(session.empty());
    const Answer answer = CallApi(port, session, "getAllSchemas", "{}");
    EXPECT_EQ(answer.status, 200) << answer.body;
    program.Send("exit");
    ASSERT_TRUE(program.WaitForExit(10s).has_value());
    EXPECT_FALSE(std::filesystem::exists(installation.Folder() / "autorecover"));
    EXPECT_FALSE(std::filesystem::exists(installation.Folder() / "data" / "autorecover"));
}

TEST(FirstRun, AStartRemovesTheTemporaryFolderOfAKilledRunOnly)
{
    const Installation installation;
    Program killed(installation, {"-p", "0"});
    killed.WaitForUrlPort();
    const std::set<std::filesystem::path> left = Folders(installation.TemporaryBase());
    ASSERT_EQ(left.size(), 1u);
    killed.Signal(SIGKILL);
    ASSERT_TRUE(killed.WaitForExit(10s).has_value());
    ASSERT_TRUE(std::filesystem::exists(*left.begin()));

    Program running(installation, {"-p", "0"});
    running.WaitForUrlPort();
    const std::set<std::filesystem::path> afterFirst = Folders(installation.TemporaryBase());
    ASSERT_EQ(afterFirst.size(), 1u);
    EXPECT_NE(*afterFirst.begin(), *left.begin());

    // A second instance beside a running one leaves the running one's folder alone.
    Program second(installation, {"-p", "0"});
    second.WaitForUrlPort();
    const std::set<std::filesystem::path> both = Folders(installation.TemporaryBase());
    EXPECT_EQ(both.size(), 2u);
    EXPECT_EQ(both.count(*afterFirst.begin()), 1u);
}

} // namespace
