// The command line each session's engine is started with, as the stand-in engine received it.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <ostream>

namespace E2e {
namespace {

struct CommandLineCase
{
    const char* name;
    bool debug;     // the front end runs with "--debug 2"
    bool home;      // the front end runs in server mode with "--home <installation folder>"
    bool rootSlash; // the document root is given with a trailing slash
};

// The case's name in test listings (gtest would print the bytes of the struct).
void PrintTo(const CommandLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class EngineCommandLine : public ::testing::TestWithParam<CommandLineCase>
{
};

TEST_P(EngineCommandLine, EngineGetsTheFrontEndsSettings)
{
    const CommandLineCase& c = GetParam();
    const Installation installation;
    const std::string root = installation.Root().string();
    const std::string log = installation.LogFile().string();
    std::vector<std::string> words{"-f", c.rootSlash ? root + "/" : root, "--log", log};
    if (c.debug) {
        words.insert(words.end(), {"--debug", "2"});
    }
    if (c.home) {
        words.insert(words.end(), {"--server", "-p", std::to_string(FreePort()), "--home",
                                   installation.Folder().string() + "/"});
    }
    Program program(installation, words);
    const std::uint16_t port = program.WaitForUrlPort();
    const std::string session = NewSession(port);
    ASSERT_FALSE(session.empty());
    const Answer answer = CallApi(port, session, "commandLine", "");
    ASSERT_EQ(answer.status, 200) << answer.body;
    const auto received = nlohmann::json::parse(answer.body).get<std::vector<std::string>>();

    ASSERT_GE(received.size(), 3U) << answer.body;
    EXPECT_EQ(received[1], "--connect");
    EXPECT_EQ(received[2], "3"); // the descriptor of its connection
    std::vector<std::string> expected;
    if (c.debug) {
        expected.insert(expected.end(), {"--debug", "2"});
    }
    expected.insert(expected.end(), {"--log", log, "-f", root});
    if (c.home) {
        expected.insert(expected.end(), {"--home", installation.Folder().string()});
    }
    // The engine loads exactly the front end's configuration file, under a server's trust rule.
    expected.insert(expected.end(),
                    {"--configuration", (installation.Folder() / "configuration.txt").string()});
    if (c.home) {
        expected.emplace_back("--trusted-configuration");
    }
    EXPECT_EQ(std::vector<std::string>(received.begin() + 3, received.end()), expected) << answer.body;
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineCommandLine,
                         ::testing::Values(CommandLineCase{"Plain", false, false, false},
                                           CommandLineCase{"DebugAndHome", true, true, false},
                                           CommandLineCase{"TrailingSlashesDropped", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace E2e
