// The service run mode in the foreground: a termination request stops it in order, also while a
// keep-alive poll is parked.
#include "tests/e2e/E2eSupport.h"

#include <csignal>
#include <fstream>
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
    ASSERT_TRUE(Eventually([&] { return Get(port, "/forms.html").status == 200; }));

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
    ASSERT_TRUE(
        Eventually([&] { return installation.Log().find("START request received") != std::string::npos; }));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(5s), std::optional<int>(0));
}

} // namespace
