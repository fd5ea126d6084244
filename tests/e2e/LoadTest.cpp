// Many sessions at once, each with a long run of sequenced calls: no call fails, no answer is
// lost or swapped, and no engine is left once the sessions are killed.
#include "tests/e2e/ConsoleFixture.h"

#include <algorithm>
#include <future>

namespace {

using namespace E2e;

constexpr int kSessions = 50;
constexpr int kCalls = 100;

TEST_F(ConsoleProgram, FiftySessionsWithAHundredSequencedCallsEach)
{
    std::vector<BrowserSession> sessions;
    sessions.reserve(kSessions);
    for (int i = 0; i < kSessions; ++i) {
        sessions.push_back(CreateSession());
    }
    ASSERT_EQ(EngineChildren(program_->Pid()).size(), static_cast<std::size_t>(kSessions));

    // Each session sends its calls two at a time with the later number first, so that half of
    // them wait for their turn.
    std::vector<std::future<int>> runs;
    runs.reserve(kSessions);
    for (const BrowserSession& session : sessions) {
        runs.push_back(std::async(std::launch::async, [this, session] {
            int good = 0;
            for (int n = 1; n <= kCalls; n += 2) {
                auto later = std::async(std::launch::async, [&] {
                    return Api(session, "SequenceNo=" + std::to_string(n + 1) +
                                            "&func=echo&args=" + session.id + "-" + std::to_string(n + 1));
                });
                const Answer first =
                    Api(session, "SequenceNo=" + std::to_string(n) + "&func=echo&args=" + session.id + "-" +
                                     std::to_string(n));
                const Answer second = later.get();
                good += first.status == 200 && first.body == session.id + "-" + std::to_string(n);
                good += second.status == 200 && second.body == session.id + "-" + std::to_string(n + 1);
            }
            return good;
        }));
    }
    for (auto& run : runs) {
        EXPECT_EQ(run.get(), kCalls);
    }
    const std::vector<pid_t> engines = EngineChildren(program_->Pid());
    for (const BrowserSession& session : sessions) {
        EXPECT_EQ(Get(port_, "/zul/killSession?" + session.Query()).status, 200);
    }
    // Ended and reaped: a zombie would still have its /proc entry.
    EXPECT_TRUE(Eventually([&] {
        return std::none_of(engines.begin(), engines.end(),
                            [](pid_t engine) { return ProcessExists(engine); });
    }));
    EXPECT_TRUE(EngineChildren(program_->Pid()).empty());
}

} // namespace
