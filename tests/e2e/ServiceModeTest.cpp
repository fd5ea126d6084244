// The service run mode in the foreground: a termination request stops it in order, also while a
// keep-alive poll is parked; the state and log folders the service manager keeps are used unless
// the configuration and the command line name others.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/E2eSupport.h"

#include <csignal>
#include <future>
#include <gtest/gtest.h>

namespace {

using namespace E2e;
using namespace std::chrono_literals;

TEST(ServiceMode, TerminationLogsAbortsTheSessionsAndExitsZero)
{
    const Installation installation;
    const std::uint16_t port = FreePort();
    Program program(installation, {"--service", "-p", std::to_string(port), "-f",
                                   installation.Root().string(), "--log", installation.LogFile().string()});
    // A service prints no URL: it is ready once it answers (its start takes seconds on a busy machine).
    ASSERT_TRUE(Eventually([&] { return Get(port, "/forms.html").status == 200; }, 60s));

    // In server mode the bare "/zul" is only the start page.
    const Answer start = Get(port, "/zul");
    EXPECT_EQ(start.status, 200);
    EXPECT_FALSE(start.HasHeader("zul-sessionkey"));
    EXPECT_TRUE(EngineChildren(program.Pid()).empty());

    const Answer created = Get(port, "/zul/createSession");
    ASSERT_EQ(created.status, 200);
    const std::string query =
        "SessionId=" + created.Header("zul-sessionid") + "&SessionKey=" + created.Header("zul-sessionkey");
    const std::vector<pid_t> engines = EngineChildren(program.Pid());
    ASSERT_EQ(engines.size(), 1u);
    auto poll =
        std::async(std::launch::async, [&] { return Get(port, "/zul/ka?" + query + "&timer=60000"); });
    ASSERT_EQ(poll.wait_for(200ms), std::future_status::timeout);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(5s), std::optional<int>(0));
    const Answer aborted = poll.get();
    EXPECT_TRUE(aborted.status == 0 || aborted.body == "Error(400) Session Aborted") << aborted.body;
    const std::string log = installation.Log();
    for (const char* line : {"STOP request received", "Server is being terminated.", "HTTP server stopped"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    EXPECT_TRUE(Eventually([&] { return !ProcessRuns(engines.front()); }));
}

TEST(ServiceMode, ATerminationRightAfterTheStartStillStopsIt)
{
    const Installation installation;
    Program program(installation, {"--service", "-p", std::to_string(FreePort()), "--log",
                                   installation.LogFile().string()});
    // The stop handler is in place before the service logs its start; the runner has not begun to
    // wait yet, nor has the server begun to listen.
    ASSERT_TRUE(Eventually(
        [&] { return installation.Log().find("START request received") != std::string::npos; }, 20s));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(5s), std::optional<int>(0));
}

TEST(ServiceMode, KeepsDataAndLogInTheServiceManagersFoldersUnlessOthersAreNamed)
{
    namespace fs = std::filesystem;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "data folder and log named" : "nothing named");
        const Installation installation;
        const fs::path state = installation.Folder() / "state";
        const fs::path logs = installation.Folder() / "logs";
        const fs::path data = installation.Folder() / "data";
        fs::create_directory(state);
        fs::create_directory(logs);
        const std::uint16_t port = FreePort();
        std::vector<std::string> words{"--service", "-p", std::to_string(port), "-f",
                                       installation.Root().string()};
        if (named) {
            installation.SetConfig(ConfigKeys::TEALData, data.string());
            words.insert(words.end(), {"--log", installation.LogFile().string()});
        }
        Program program(
            installation, words, Program::Engine::Real,
            {"STATE_DIRECTORY=" + state.string() + ":" + (installation.Folder() / "second").string(),
             "LOGS_DIRECTORY=" + logs.string()});
        ASSERT_TRUE(Eventually([&] { return Get(port, "/forms.html").status == 200; }, 60s));
        const std::string session = NewSession(port);
        ASSERT_FALSE(session.empty());
        // Listing the schemas makes the engine set up its catalogue in the data folder.
        EXPECT_EQ(CallApi(port, session, "getAllSchemas", "{}").status, 200);

        EXPECT_EQ(fs::exists(state / "engine"), !named);
        EXPECT_EQ(fs::exists(data / "engine"), named);
        const fs::path serviceLog = named ? installation.LogFile() : logs / "TealProxy.log";
        const std::string log = ReadFile(serviceLog);
        EXPECT_NE(log.find("Starting HTTP server"), std::string::npos) << serviceLog;
        EXPECT_EQ(fs::exists(logs / "TealProxy.log"), !named);
        program.Signal(SIGTERM);
        EXPECT_EQ(program.WaitForExit(10s), std::optional<int>(0));
    }
}

} // namespace
