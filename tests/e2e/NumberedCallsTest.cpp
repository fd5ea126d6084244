// Numbered calls ("SequenceNo") whose turn has passed, over HTTP with the stand-in engine. An empty
// 200 tells the browser that its call ran: it answers only a number sent again after it ran. A
// number that never ran (given up after the wait, dropped when its client went, passed over while
// it was missing) is answered 409, naming the number and asking for a reload. A call whose client
// shut only its sending side still waits for its turn and its answer.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ClientConnection.h"
#include "tests/e2e/ConsoleFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using namespace E2e;
using namespace std::chrono_literals;

class NumberedCalls : public ConsoleProgram
{
protected:
    // At debug level 2 the router logs each request it routes, past the checks of its peer, and the
    // sequencer each call that waits. A call waits 2 s at a time for the numbers before it.
    void SetUp() override
    {
        installation_.SetConfig(ConfigKeys::SequencerWait, 2);
        Start({"--debug", "2"});
    }
    // Waits until the log holds the text.
    bool Logged(const std::string& text) const
    {
        return Eventually([&] { return installation_.Log().find(text) != std::string::npos; }, 20s);
    }
    // A call of the session with that query, on a connection of its own.
    std::unique_ptr<ClientConnection> Sent(const BrowserSession& session, const std::string& query)
    {
        return std::make_unique<ClientConnection>(port_, "127.0.0.1",
                                                  "GET /zul/api?" + session.Query() + "&" + query +
                                                      " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    }
    std::size_t CallsRouted() const { return installation_.LogCount("zul request: api"); }

    // "append" of the number's text as call `number`, on a connection of its own.
    std::unique_ptr<ClientConnection> Append(const BrowserSession& session, int number)
    {
        return Sent(session, "SequenceNo=" + std::to_string(number) + "&func=append&args=%22" +
                                 std::to_string(number) + "%22");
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

// Numbered calls parked while the sequence moves on without their waits being woken for it: a call
// that runs longer than their wait (#1), so that each wait runs out while it runs; or a number
// passed over whose call is then refused before it runs (#2, sent without its function). Nothing
// before them is missing for the whole of two waits, and the number missing after the long call
// (#2) comes soon after it: none is given up or passed over, and all run in turn. Sent highest
// first, so that the first to retake its turn is not the next due.
TEST_F(NumberedCalls, CallsParkedWhileTheSequenceMovesAreNotGivenUp)
{
    const struct
    {
        const char* name;
        bool longCall; // #1 runs 3 s, and #2 comes once it has run; else #1 never comes and #2 is refused
    } rows[] = {
        {"a call runs longer than their wait", true},
        {"a number passed over is refused before it runs", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const BrowserSession session = CreateSession();
        const std::size_t givenUp = installation_.LogCount("timed out while waiting");
        const auto parked = [&](int number) {
            return Logged("Request #" + std::to_string(number) + " in session " + session.id +
                          " waits for request #1.");
        };
        std::vector<std::unique_ptr<ClientConnection>> calls;
        for (int number = 6; number >= 3; --number) {
            calls.push_back(Append(session, number));
            ASSERT_TRUE(parked(number));
        }
        // Parked last, #2 is the last whose first wait runs out: the others' second waits begin
        // before it moves the sequence on.
        std::unique_ptr<ClientConnection> second;
        if (!row.longCall) {
            second = Sent(session, "SequenceNo=2");
            ASSERT_TRUE(parked(2));
        }
        std::string ran;
        if (row.longCall) {
            // Longer than a wait of 2 s, begun while the first of them is still in its first wait.
            EXPECT_EQ(Sent(session, "SequenceNo=1&func=sleep&args=3000")->StatusWithin(60s), 200);
            // #2 comes once the lowest of them waits for it.
            ASSERT_TRUE(Logged("Request #3 in session " + session.id + " waits for request #2."));
            second = Append(session, 2);
            EXPECT_EQ(second->StatusWithin(60s), 200);
            EXPECT_EQ(second->Body(), R"(["2"])");
            ran = R"("2")";
        } else {
            EXPECT_EQ(second->StatusWithin(60s), 404);
        }
        for (int number = 3; number <= 6; ++number) {
            ClientConnection& call = *calls[static_cast<std::size_t>(6 - number)];
            ran += std::string(ran.empty() ? "" : ",") + "\"" + std::to_string(number) + "\"";
            EXPECT_EQ(call.StatusWithin(60s), 200) << number;
            EXPECT_EQ(call.Body(), "[" + ran + "]") << number;
        }
        EXPECT_EQ(installation_.LogCount("timed out while waiting"), givenUp) << installation_.Log();
    }
}

// A reset of the session (a call with IncarnationNo=0, or a new page re-attaching it) while calls
// of the old page run, wait for their turn or are parked. A call belongs to the incarnation it was
// sent for: one that had its turn before the reset ran and is answered so; one that has it only
// after never runs, and is answered as not run (a numbered call with an empty 200 and Zul-Reset,
// another as a second window's, 404 with Zul-Reset); it moves nothing of the new page's numbering,
// whose calls each run once and are answered with what they did.
class NumberedCallsAcrossResets : public NumberedCalls
{
protected:
    enum class Stage
    {
        Running,
        Waiting,
        Parked,
    };

    // Call `number` of the page in that incarnation (0: a reset), on a connection of its own.
    std::unique_ptr<ClientConnection> Send(const BrowserSession& session, int incarnation, int number,
                                           const std::string& function, const std::string& arguments)
    {
        return Sent(session, "IncarnationNo=" + std::to_string(incarnation) + "&SequenceNo=" +
                                 std::to_string(number) + "&func=" + function + "&args=" + arguments);
    }
    // What an old numbered call's answer says of it: its tag when it ran (an "append" answers the
    // list so far, whose last entry is its own), "" when it was answered as not run.
    static std::string RanAs(ClientConnection& call)
    {
        EXPECT_EQ(call.StatusWithin(60s), 200);
        if (call.Header("Zul-Reset") == "true") {
            EXPECT_EQ(call.Body(), "");
            return "";
        }
        const nlohmann::json list = nlohmann::json::parse(call.Body(), nullptr, false);
        return list.is_array() && !list.empty() ? list.back().get<std::string>() : "?" + call.Body();
    }
};

TEST_F(NumberedCallsAcrossResets, ACallOfAnEndedIncarnationNeverRunsNorMovesTheNewNumbering)
{
    const struct
    {
        const char* name;
        Stage stage;
        bool reattach;
    } rows[] = {
        {"a running call, then a reset", Stage::Running, false},
        {"a running call, then a re-attachment", Stage::Running, true},
        {"calls waiting for their turn behind a reset", Stage::Waiting, false},
        {"calls waiting for their turn behind a re-attachment", Stage::Waiting, true},
        {"parked calls, then a reset", Stage::Parked, false},
        {"parked calls, then a re-attachment", Stage::Parked, true},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const BrowserSession session = CreateSession();
        const std::string in = " in session " + session.id;
        const std::string release =
            (installation_.Folder() / ("release-" + std::to_string(++index))).string();
        const std::string waiting = "A request" + in + " waits for its turn.";

        std::unique_ptr<ClientConnection> running;
        if (row.stage != Stage::Parked) {
            running = Send(session, 1, 1, "block", release);
            ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(release + ".started"); }, 20s));
        }
        std::vector<std::unique_ptr<ClientConnection>> numbered;
        if (row.stage == Stage::Parked) {
            for (const int number : {2, 3}) {
                numbered.push_back(
                    Send(session, 1, number, "append", "%22o" + std::to_string(number) + "%22"));
                ASSERT_TRUE(Logged("Request #" + std::to_string(number) + in + " waits for request #1."));
            }
        }
        // The reset waits for the running call, as a call does.
        std::size_t waits = installation_.LogCount(waiting);
        std::unique_ptr<ClientConnection> reset =
            row.reattach ? std::make_unique<ClientConnection>(port_, "127.0.0.1",
                                                              "GET /zul/createSession?" + session.Query() +
                                                                  " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
                         : Send(session, 0, 1, "append", "%22n1%22");
        std::unique_ptr<ClientConnection> unnumbered;
        if (running) {
            ASSERT_TRUE(Eventually([&] { return installation_.LogCount(waiting) > waits; }, 20s));
        }
        if (row.stage == Stage::Waiting) {
            for (const int number : {2, 3}) {
                numbered.push_back(
                    Send(session, 1, number, "append", "%22o" + std::to_string(number) + "%22"));
                ASSERT_TRUE(Logged("Request #" + std::to_string(number) + in + " waits for its turn."));
            }
            // A call without a number tells the incarnation it runs in.
            waits = installation_.LogCount(waiting);
            unnumbered = Sent(session, "IncarnationNo=1&func=getOption&args=@incarnation");
            ASSERT_TRUE(Eventually([&] { return installation_.LogCount(waiting) > waits; }, 20s));
        }
        std::ofstream(release).close();

        if (running) {
            EXPECT_EQ(running->StatusWithin(60s), 200);
            EXPECT_EQ(running->Body(), R"({"released":true})") << "the running call ran";
        }
        ASSERT_EQ(reset->StatusWithin(60s), 200);
        ASSERT_EQ(reset->Header("Zul-IncarnationNo"), "2");
        std::string newFirst = reset->Body();
        if (row.reattach) {
            const std::unique_ptr<ClientConnection> first = Send(session, 2, 1, "append", "%22n1%22");
            EXPECT_EQ(first->StatusWithin(60s), 200);
            newFirst = first->Body();
        }
        const std::unique_ptr<ClientConnection> second = Send(session, 2, 2, "append", "%22n2%22");
        ASSERT_EQ(second->StatusWithin(60s), 200);
        // What ran before the new page's calls, in the order it ran: each old call answered as run,
        // with the list up to itself, and none answered as not run.
        const nlohmann::json list = nlohmann::json::parse(second->Body(), nullptr, false);
        ASSERT_TRUE(list.is_array() && list.size() >= 2)
            << "the new page's #2 did not run: " << second->Body();
        const std::vector<std::string> all = list.get<std::vector<std::string>>();
        const std::vector<std::string> before(all.begin(), all.end() - 2);
        EXPECT_EQ(nlohmann::json(std::vector<std::string>(all.end() - 2, all.end())).dump(),
                  R"(["n1","n2"])");
        EXPECT_EQ(newFirst, nlohmann::json(std::vector<std::string>(all.begin(), all.end() - 1)).dump());
        std::vector<std::string> answeredRun;
        for (const auto& call : numbered) {
            const std::string tag = RanAs(*call);
            if (tag.empty()) {
                continue;
            }
            answeredRun.push_back(tag);
            const auto at = std::find(before.begin(), before.end(), tag);
            if (at == before.end()) {
                ADD_FAILURE() << tag << " was answered as run, and did not run";
                continue;
            }
            EXPECT_EQ(call->Body(), nlohmann::json(std::vector<std::string>(before.begin(), at + 1)).dump());
        }
        std::vector<std::string> ranBefore = before;
        std::sort(ranBefore.begin(), ranBefore.end());
        std::sort(answeredRun.begin(), answeredRun.end());
        EXPECT_EQ(answeredRun, ranBefore) << "a call answered as not run ran";
        if (row.stage != Stage::Waiting) {
            EXPECT_TRUE(before.empty()) << "a parked call has its turn only after the reset";
        }
        if (unnumbered) {
            const int status = unnumbered->StatusWithin(60s);
            const bool reset = unnumbered->Header("Zul-Reset") == "true";
            EXPECT_EQ(status, reset ? 404 : 200);
            if (!reset) {
                EXPECT_EQ(unnumbered->Body(), "\"1\"") << "the old page's call ran in the new incarnation";
            }
        }
    }
}

} // namespace
