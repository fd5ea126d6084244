// Operations that fail inside the server answer 500 with one fixed text and a reference; the
// failure's own text (parser messages, names of members and files) goes only to the log, on the
// line that carries the same reference.
#include "tests/e2e/RealEngineSession.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace {

using namespace E2e;

class FailureAnswer : public RealEngineSession
{
};

TEST_F(FailureAnswer, InternalErrorsAnswerAFixedTextAndTheLogHasTheDetail)
{
    struct Case
    {
        std::string function;
        std::string arguments;
        std::string detail; // in the log line of the reference, never in the answer
    };
    // Without arguments these fail inside (argument text that is not JSON is refused before any
    // operation runs).
    const std::vector<Case> cases = {
        {"doesFileExist", "", "parse error"},
        {"importSchema", "", "parse error"},
        {"exportUserTemplate", "", "read NewFormExport args failure"},
    };
    const std::regex fixed("Unexpected error from server\\. Please check the application log file\\. "
                           "Reference: ([0-9a-f]{8})");
    std::set<std::string> references;
    for (const Case& c : cases) {
        const Answer answer = CallText(c.function, c.arguments);
        EXPECT_EQ(answer.status, 500) << c.function;
        EXPECT_EQ(answer.Header("content-type"), "text/plain; charset=utf-8") << c.function;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(answer.body, match, fixed)) << c.function << ": " << answer.body;
        EXPECT_EQ(answer.body.find(c.detail), std::string::npos) << answer.body;
        references.insert(match[1]);
        const std::string log = installation_.Log();
        const std::size_t line = log.find("error reference " + match[1].str());
        ASSERT_NE(line, std::string::npos) << c.function << "\n" << log;
        const std::string logged = log.substr(line, log.find('\n', line) - line);
        EXPECT_NE(logged.find(c.detail), std::string::npos) << logged;
    }
    EXPECT_EQ(references.size(), cases.size());
}

} // namespace
