// What the program log keeps of the API calls at each debug level, with the real program: message
// texts and other argument values, and the answers that carry them, only at --debug 3; below it a
// refused call is logged with its operation and its reason alone.
#include "tests/e2e/RealEngineSession.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace E2e;

struct LogLevel
{
    const char* level;
    bool valuesLogged;
};

void PrintTo(const LogLevel& level, std::ostream* out)
{
    *out << "debug " << level.level;
}

class CallLog : public RealEngineSession, public ::testing::WithParamInterface<LogLevel>
{
protected:
    std::vector<std::string> ProgramWords() override
    {
        std::vector<std::string> words = ConsoleWords(installation_);
        words.insert(words.end(), {"--debug", GetParam().level});
        return words;
    }
};

INSTANTIATE_TEST_SUITE_P(Levels, CallLog,
                         ::testing::Values(LogLevel{"0", false}, LogLevel{"2", false}, LogLevel{"3", true}),
                         [](const auto& info) { return std::string("Debug") + info.param.level; });

TEST_P(CallLog, ArgumentValuesAndAnswersAreLoggedOnlyAtLevelThree)
{
    const std::string secret = "SECRET CODEWORD 7731";
    std::string message = SampleText("opgen-valid.txt");
    const std::size_t exercise = message.find("NORTHERN LANTERN 26");
    ASSERT_NE(exercise, std::string::npos);
    message.replace(exercise, 19, secret);

    // Refused: "bestMatch" is left out.
    const Answer refused = Call("loadMessage", {{"message", message}});
    ASSERT_EQ(refused.status, 472) << refused.body;
    // Served: the secret in the arguments of one call and in the answer of the next.
    const Answer opened = Call("loadMessage", {{"message", message}, {"bestMatch", true}});
    ASSERT_EQ(opened.status, 200) << opened.body;
    const Answer tree = Call("getMessageTree", Json::object());
    ASSERT_NE(tree.body.find(secret), std::string::npos) << tree.body.substr(0, 300);

    // The engine writes its lines before it answers.
    const std::string log = installation_.Log();
    const std::size_t line = log.find("executing 'loadMessage'");
    ASSERT_NE(line, std::string::npos) << log;
    const std::string logged = log.substr(line, log.find('\n', line) - line);
    EXPECT_NE(logged.find("bestMatch"), std::string::npos) << logged; // the reason
    EXPECT_EQ(log.find(secret) != std::string::npos, GetParam().valuesLogged) << log;
}

} // namespace
