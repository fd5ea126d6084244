// Numbered calls ("SequenceNo") whose turn has passed, over HTTP with the stand-in engine. An empty
// 200 tells the browser that its call ran: it answers only a number sent again after it ran. A
// number that never ran (given up after the wait, dropped when its client went, passed over while
// it was missing) is answered 409, naming the number and asking for a reload. A call whose client
// shut only its sending side still waits for its turn and its answer.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ClientConnection.h"
#include "tests/e2e/ConsoleFixture.h"

#include <memory>
#include <string>

namespace {

using namespace E2e;
using namespace std::chrono_literals;

class NumberedCalls : public ConsoleProgram
{
protected:
    // At debug level 2 the router logs each request it routes, past the checks of its peer.
    void SetUp() override { Start({"--debug", "2"}); }
    std::size_t CallsRouted() const
    {
        const std::string log = installation_.Log();
        std::size_t count = 0;
        for (std::size_t at = log.find("zul request: api"); at != std::string::npos;
             at = log.find("zul request: api", at + 1)) {
            ++count;
        }
        return count;
    }

    // "append" of the number's text as call `number`, on a connection of its own.
    std::unique_ptr<ClientConnection> Append(const BrowserSession& session, int number)
    {
        const std::string target = "/zul/api?" + session.Query() + "&SequenceNo=" + std::to_string(number) +
                                   "&func=append&args=%22" + std::to_string(number) + "%22";
        return std::make_unique<ClientConnection>(port_, "127.0.0.1",
                                                  "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    }
    // Sends call `number` and reads its answer.
    std::unique_ptr<ClientConnection> Answered(const BrowserSession& session, int number)
    {
        auto call = Append(session, number);
        EXPECT_NE(call->StatusWithin(60s), 0) << "call #" << number << " was not answered";
        return call;
    }
    // The answer to a number that did not run.
    static std::string NotRun(int number, const BrowserSession& session)
    {
        return "Error(409) Request #" + std::to_string(number) + " in session " + session.id +
               " was not run, and its turn has passed. Please reload the page.";
    }
};

TEST_F(NumberedCalls, ANumberThatDidNotRunIsNeverAnsweredAsRun)
{
    const BrowserSession session = CreateSession();
    EXPECT_EQ(Answered(session, 1)->Body(), R"(["1"])");

    // #2 never comes. #3, sent with its sending side shut, waits for it all the same (a half-close
    // is no hang-up), is the lowest number waiting when the wait ends, and runs.
    auto third = Append(session, 3);
    third->HalfClose();
    EXPECT_EQ(third->StatusWithin(60s), 200);
    EXPECT_EQ(third->Body(), R"(["1","3"])") << "the half-closed call did not run";
    const Answer notice = Get(port_, "/zul/ka?" + session.Query() + "&timer=60000&limit=0");
    EXPECT_EQ(notice.body, R"({"lostRequest":true,"first":2,"last":2})");

    // Given up: #2 sent now did not run and will not.
    auto second = Answered(session, 2);
    EXPECT_EQ(second->StatusWithin(0ms), 409);
    EXPECT_EQ(second->Body(), NotRun(2, session));
    // A duplicate of a call that ran is answered empty, and does not run again.
    auto again = Answered(session, 3);
    EXPECT_EQ(again->StatusWithin(0ms), 200);
    EXPECT_EQ(again->Body(), "");

    // Dropped: #5 waits for #4, and its client resets the connection once the server has routed it
    // (a reset before then would end it as a request that never came).
    const std::size_t routed = CallsRouted();
    auto fifth = Append(session, 5);
    ASSERT_TRUE(Eventually([&] { return CallsRouted() > routed; }, 20s));
    fifth->Reset();
    ASSERT_TRUE(Eventually(
        [&] {
            return installation_.Log().find("Dropping request #5 in session " + session.id +
                                            ": its client has gone.") != std::string::npos;
        },
        20s))
        << installation_.Log();
    EXPECT_EQ(Answered(session, 4)->Body(), R"(["1","3","4"])");
    auto dropped = Answered(session, 5);
    EXPECT_EQ(dropped->StatusWithin(0ms), 409);
    EXPECT_EQ(dropped->Body(), NotRun(5, session));
    EXPECT_EQ(Answered(session, 6)->Body(), R"(["1","3","4","6"])") << "a number answered as not run ran";
    EXPECT_NE(installation_.Log().find("request refused (409): request #2 in session " + session.id +
                                       " was not run, and its turn has passed"),
              std::string::npos)
        << installation_.Log();
}

// A call refused before it reached its engine (no room for another background answer, no function
// named) did not run: its number stays due, and sent again it runs, once.
class RefusedNumberedCalls : public NumberedCalls
{
protected:
    void SetUp() override
    {
        installation_.SetConfigNumber(ConfigKeys::MaxQueuedAnswers, 1);
        NumberedCalls::SetUp();
    }
    Answer Background(const BrowserSession& session, int number)
    {
        return Api(session, "SequenceNo=" + std::to_string(number) + "&func=append&args=%22" +
                                std::to_string(number) + "%22&hndl=h" + std::to_string(number));
    }
    Answer Poll(const BrowserSession& session) const
    {
        return Get(port_, "/zul/ka?" + session.Query() + "&timer=60000"); // parks until an answer comes
    }
};

TEST_F(RefusedNumberedCalls, ACallRefusedBeforeItRanRunsWhenSentAgain)
{
    const BrowserSession session = CreateSession();
    EXPECT_EQ(Api(session, "SequenceNo=1").status, 404) << "a call without its function";
    EXPECT_EQ(Answered(session, 1)->Body(), R"(["1"])") << "#1 was taken as run when it was refused";

    EXPECT_EQ(Background(session, 2).body, "Started in Background");
    // #2's answer waits uncollected (#3 waits for #2 to end before it looks): no room for #3's.
    EXPECT_EQ(Background(session, 3).status, 503);
    const Answer second = Poll(session);
    EXPECT_EQ(second.Header("zul-handle"), "h2");
    EXPECT_EQ(second.body, R"(["1","2"])");

    const Answer again = Background(session, 3);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, "Started in Background") << "#3 was taken as run when it was refused";
    const Answer third = Poll(session);
    EXPECT_EQ(third.Header("zul-handle"), "h3");
    EXPECT_EQ(third.body, R"(["1","2","3"])");
    EXPECT_EQ(Answered(session, 4)->Body(), R"(["1","2","3","4"])");
}

} // namespace
