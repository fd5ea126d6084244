// Sequenced API calls run in "SequenceNo" order; a passed number that ran answers empty, one that
// did not is refused; missing ones are given up with a notice for the browser.
#include "WebServer/tests/SessionTestSupport.h"

#include <algorithm>
#include <future>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace TealProxy::HttpServer::Testing {
namespace {

class AutoSequencerTest : public SessionTest
{
protected:
    // How long a parked call waits at a time.
    static void SetWait(std::chrono::milliseconds wait)
    {
        Environment().sequencerWait = [wait] { return wait; };
    }

    std::future<Outcome> Send(const std::shared_ptr<Session>& session, std::uint32_t number)
    {
        auto outcome = std::async(std::launch::async, [session, number] {
            return Api(session, Ids(*session, {{"SequenceNo", std::to_string(number)},
                                               {"func", "op"},
                                               {"args", std::to_string(number)}}));
        });
        return outcome;
    }

    // Sends the call and waits until it is parked.
    std::future<Outcome> Park(const std::shared_ptr<Session>& session, std::uint32_t number)
    {
        const std::size_t before = session->parkedCallCount();
        auto outcome = Send(session, number);
        EXPECT_TRUE(Eventually([&] { return session->parkedCallCount() > before; }));
        return outcome;
    }

    std::vector<std::string> Ran(std::initializer_list<int> numbers)
    {
        std::vector<std::string> calls;
        for (const int n : numbers) {
            calls.push_back("op:" + std::to_string(n));
        }
        return calls;
    }

    Outcome NextNotice(const std::shared_ptr<Session>& session)
    {
        return KeepAlive(session, Ids(*session, {{"limit", "0"}}));
    }

    // 1 runs; 4 first times out while 3 is parked below it; a resend of 3 then restarts 3's wait, so
    // 4 times out a second time while still not due and is given up: its outcome is answered, while
    // 3 (in `third`) still waits for its first time-out. The steps are 600 ms or more apart, room
    // for a loaded machine.
    Outcome GiveUpFourWhileThreeWaits(const std::shared_ptr<Session>& session, std::future<Outcome>& third)
    {
        const auto wait = std::chrono::milliseconds(2000);
        SetWait(wait);
        Send(session, 1).get();
        const auto start = std::chrono::steady_clock::now();
        auto fourth = Park(session, 4);
        std::this_thread::sleep_until(start + wait * 6 / 10);
        auto firstThird = Park(session, 3);
        std::this_thread::sleep_until(start + wait * 13 / 10);
        third = Send(session, 3);
        EXPECT_EQ(firstThird.get().error, "Error(400) Aborting request #3 in session 1.");
        return fourth.get();
    }

    static std::string NotRun(std::uint32_t number)
    {
        return "Error(409) Request #" + std::to_string(number) +
               " in session 1 was not run, and its turn has passed. Please reload the page.";
    }
};

TEST_F(AutoSequencerTest, OutOfOrderCallsRunInOrder)
{
    const auto session = Create();
    auto third = Park(session, 3);
    auto second = Park(session, 2);
    auto first = Send(session, 1);
    for (auto* call : {&first, &second, &third}) {
        const Outcome outcome = call->get();
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.status, 200);
    }
    EXPECT_EQ(record->Calls(), Ran({1, 2, 3}));
    EXPECT_EQ(session->expectedSequence(), 4U);
    EXPECT_EQ(session->replies().size(), 0U);
}

TEST_F(AutoSequencerTest, PassedNumberAnswersEmptyAndRunsNothing)
{
    const auto session = Create();
    Send(session, 1).get();
    Send(session, 2).get();
    const Outcome again = Send(session, 1).get();
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, "");
    EXPECT_EQ(record->Calls(), Ran({1, 2}));
    EXPECT_EQ(session->expectedSequence(), 3U);
}

TEST_F(AutoSequencerTest, MissingCallIsGivenUpWithALostRequestNotice)
{
    SetWait(std::chrono::milliseconds(50));
    const auto session = Create();
    Send(session, 1).get();
    const Outcome third = Send(session, 3).get(); // 2 never comes
    EXPECT_EQ(third.error, "");
    EXPECT_EQ(record->Calls(), Ran({1, 3}));
    EXPECT_EQ(session->expectedSequence(), 4U);

    const Outcome notice = NextNotice(session);
    EXPECT_EQ(notice.status, 200);
    EXPECT_EQ(notice.body, R"({"lostRequest":true,"first":2,"last":2})");
    EXPECT_EQ(notice.answer.headers["Zul-Notify"], "error");
    EXPECT_EQ(notice.answer.headers["Content-Type"], "application/json; charset=utf-8");
    EXPECT_NE(
        LogText().find("Warning: Assuming request(s) #2 to #2, which we have been waiting for in session 1, "
                       "have been lost and move on to #3."),
        std::string::npos);

    // The lost number comes at last: it did not run and never will, and says so; the number that
    // moved on ran, and a duplicate of it is answered empty.
    const Outcome late = Send(session, 2).get();
    EXPECT_EQ(late.error, NotRun(2));
    EXPECT_EQ(late.body, "");
    EXPECT_EQ(Send(session, 3).get().error, "");
    EXPECT_EQ(record->Calls(), Ran({1, 3}));
    EXPECT_NE(
        LogText().find("request refused (409): request #2 in session 1 was not run, and its turn has passed"),
        std::string::npos);
}

// Which numbers ran is remembered for the last kRememberedNumbers passed: an older number's fate is
// unknown, so it is not taken for one that ran; a new incarnation forgets them all.
TEST(CallSequenceState, RemembersWhichOfTheLastNumbersPassedRan)
{
    CallSequence::State calls;
    calls.moveOn(2, 1);
    calls.finished.insert(3);
    calls.moveOn(calls.nextExpected(2), 2); // 3 was given up: the sequence steps over it
    EXPECT_EQ(calls.expected, 4U);
    EXPECT_TRUE(calls.hasRun(1));
    EXPECT_TRUE(calls.hasRun(2));
    EXPECT_FALSE(calls.hasRun(3));
    EXPECT_TRUE(calls.finished.empty());
    calls.moveOn(9); // 4 to 8 lost
    for (std::uint32_t n = 4; n < 9; ++n) {
        EXPECT_FALSE(calls.hasRun(n)) << n;
    }
    EXPECT_FALSE(calls.hasRun(9)) << "not passed yet";
    const auto top = static_cast<std::uint32_t>(9 + kRememberedNumbers);
    calls.moveOn(top, top - 1);
    EXPECT_TRUE(calls.hasRun(top - 1));
    EXPECT_FALSE(calls.hasRun(top - 2));
    EXPECT_FALSE(calls.hasRun(2)) << "forgotten: not taken for run";
    calls.restart();
    EXPECT_EQ(calls.expected, 1U);
    EXPECT_FALSE(calls.hasRun(top - 1));
}

TEST_F(AutoSequencerTest, LowestParkedCallMovesOnFirst)
{
    SetWait(std::chrono::milliseconds(300));
    const auto session = Create();
    Send(session, 1).get();
    auto fourth = Park(session, 4);
    auto third = Park(session, 3); // 2 is lost
    EXPECT_EQ(third.get().error, "");
    EXPECT_EQ(fourth.get().error, "");
    EXPECT_EQ(record->Calls(), Ran({1, 3, 4}));
    EXPECT_EQ(NextNotice(session).body, R"({"lostRequest":true,"first":2,"last":2})");
    EXPECT_EQ(session->replies().size(), 0U);
}

TEST_F(AutoSequencerTest, CallTimingOutTwiceIsGivenUpAndSteppedOver)
{
    const auto session = Create();
    std::future<Outcome> third;
    // The call given up did not run, and is told so, never answered empty.
    const Outcome givenUp = GiveUpFourWhileThreeWaits(session, third);
    EXPECT_EQ(givenUp.error, NotRun(4));
    EXPECT_EQ(givenUp.body, "");
    EXPECT_EQ(third.get().error, "");
    EXPECT_EQ(record->Calls(), Ran({1, 3}));
    EXPECT_EQ(session->expectedSequence(), 5U);
    EXPECT_EQ(NextNotice(session).body, R"({"requestTimeout":true,"request":4})");
    EXPECT_EQ(NextNotice(session).body, R"({"lostRequest":true,"first":2,"last":2})");
    EXPECT_NE(LogText().find("Warning: Request #4 in session 1 timed out while waiting for request #2."),
              std::string::npos);

    EXPECT_EQ(Send(session, 4).get().error, NotRun(4));
    EXPECT_EQ(Send(session, 5).get().error, "");
    EXPECT_EQ(record->Calls(), Ran({1, 3, 5}));
    EXPECT_EQ(session->expectedSequence(), 6U);
}

// A call given up before its turn has not run: sent again while its turn is still to come, it
// waits for it once more and runs, instead of being stepped over.
TEST_F(AutoSequencerTest, CallGivenUpRunsWhenSentAgainBeforeItsTurn)
{
    const auto session = Create();
    std::future<Outcome> third;
    EXPECT_EQ(GiveUpFourWhileThreeWaits(session, third).error, NotRun(4));
    auto again = Park(session, 4);
    EXPECT_EQ(third.get().error, "");
    EXPECT_EQ(again.get().error, "");
    EXPECT_EQ(record->Calls(), Ran({1, 3, 4}));
    EXPECT_EQ(session->expectedSequence(), 5U);
}

TEST_F(AutoSequencerTest, DuplicateAbortsTheFirstInstance)
{
    const auto session = Create();
    auto firstInstance = Park(session, 3);
    auto secondInstance = Send(session, 3);
    EXPECT_EQ(firstInstance.get().error, "Error(400) Aborting request #3 in session 1.");
    Send(session, 1).get();
    Send(session, 2).get();
    EXPECT_EQ(secondInstance.get().error, "");
    EXPECT_EQ(record->Calls(), Ran({1, 2, 3}));
    EXPECT_NE(LogText().find(
                  "Warning: Duplicate of queued request #3 received in session 1. Skipping first instance "
                  "of request."),
              std::string::npos);
}

TEST_F(AutoSequencerTest, ResetAnswersParkedCallsAndSequencesAfresh)
{
    const auto session = Create();
    Send(session, 1).get();
    Send(session, 2).get();
    Send(session, 2).get(); // passed: answered empty
    auto parked = Park(session, 5);

    dlib::outgoing_things answer;
    Session::get_session(Request(Ids(*session, {{"IncarnationNo", "0"}})), answer, admission);
    const Outcome reset = parked.get();
    EXPECT_EQ(reset.error, "");
    EXPECT_EQ(reset.answer.headers["Zul-Reset"], "true");
    EXPECT_EQ(session->parkedCallCount(), 0U);

    // The new incarnation counts from 1 again, and no number of the old one is skipped.
    Send(session, 1).get();
    Send(session, 2).get();
    EXPECT_EQ(record->Calls(), Ran({1, 2, 1, 2}));
    EXPECT_EQ(session->expectedSequence(), 3U);
}

// A call of the old page that waits for the call lock while the session is reset belongs to the
// incarnation it was sent for, numbered or not: if it has its turn first it runs there, else it
// never runs and is answered with Zul-Reset. Which of the two takes the lock first is the threads'
// choice (the reset, waiting longer, mostly): a few rounds.
TEST_F(AutoSequencerTest, ACallWaitingBehindAResetRunsInItsOwnIncarnationOrNotAtAll)
{
    SetWait(std::chrono::milliseconds(200));
    std::shared_ptr<Session> session;
    behaviour = [&session](FakeEngine&, const std::string&, const std::string&) {
        return "\"" + std::to_string(session->incarnation()) + "\"";
    };
    const struct
    {
        const char* what;
        std::map<std::string, std::string> queries;
    } rows[] = {
        {"a numbered call", {{"SequenceNo", "2"}}},
        {"a call without a number", {}},
    };
    for (const auto& row : rows) {
        for (int round = 0; round < 4; ++round) {
            record = std::make_shared<EngineRecord>();
            session = Create();
            Api(session, Ids(*session, {{"SequenceNo", "1"}, {"func", "op"}, {"args", "first"}}));
            std::future<void> reset;
            std::future<Outcome> old;
            {
                const CallSequence::Hold held = session->holdCalls();
                reset = std::async(std::launch::async, [&session] {
                    dlib::outgoing_things answer;
                    Admission admission("127.0.0.1");
                    Session::get_session(Request(Ids(*session, {{"IncarnationNo", "0"}})), answer, admission);
                });
                EXPECT_TRUE(Eventually([&] { return session->waitingCalls() == 1; }));
                std::map<std::string, std::string> queries = row.queries;
                queries.insert({{"IncarnationNo", "1"}, {"func", "op"}, {"args", "old"}});
                old = std::async(std::launch::async,
                                 [&session, queries] { return Api(session, Ids(*session, queries)); });
                EXPECT_TRUE(Eventually([&] { return session->waitingCalls() == 2; }));
            }
            reset.get();
            Outcome outcome = old.get();
            if (outcome.answer.headers["Zul-Reset"] == "true") {
                EXPECT_EQ(record->Calls(), std::vector<std::string>{"op:first"})
                    << row.what << ": the old call ran";
            } else {
                EXPECT_EQ(outcome.error, "") << row.what;
                EXPECT_EQ(outcome.body, "\"1\"") << row.what << ": the old call ran in the new incarnation";
            }
            killSession(session);
        }
    }
}

// A number waiting for the call lock behind a request of another kind has come: the call parked
// after it, whose wait runs out meanwhile, does not move the sequence past it, and both run in turn.
TEST_F(AutoSequencerTest, ANumberOnItsWayToItsTurnIsNotPassedOver)
{
    const auto wait = std::chrono::milliseconds(100);
    SetWait(wait);
    // Which of the two takes the lock first is the threads' choice, and only #2 first tells
    // anything: a few rounds.
    for (int round = 0; round < 6; ++round) {
        record = std::make_shared<EngineRecord>();
        const auto session = Create();
        auto second = Park(session, 2);
        std::future<Outcome> first;
        {
            // The lock is held here, as by a long download, past #2's wait and until #1 waits for
            // it too. The outcome below holds whichever of the two then takes it first.
            const CallSequence::Hold held = session->holdCalls();
            std::this_thread::sleep_for(wait * 2);
            first = Send(session, 1);
            EXPECT_TRUE(Eventually([&] { return session->waitingCalls() == 2; }));
        }
        EXPECT_EQ(first.get().error, "") << round;
        EXPECT_EQ(second.get().error, "") << round;
        EXPECT_EQ(record->Calls(), Ran({1, 2})) << round;
        EXPECT_EQ(session->replies().size(), 0U) << round << ": a number was taken for lost";
        killSession(session);
    }
}

// Random moves of a page and of the page before it: calls in and out of order, numbers sent twice,
// late or never, calls of an ended incarnation, resets and re-attachments, all at once. Whichever
// order the threads take, every call ran once and was answered with what it did, or did not run and
// was answered so; an empty 200 answers only a number of its own incarnation that ran.
TEST_F(AutoSequencerTest, RandomMovesAcrossResetsAnswerEveryCallTruly)
{
    SetWait(std::chrono::milliseconds(20));
    behaviour = [](FakeEngine&, const std::string&, const std::string& arguments) {
        std::this_thread::sleep_for(std::chrono::milliseconds(arguments.back() % 3)); // some take a moment
        return R"({"ran":")" + arguments + R"("})";
    };
    struct Sent
    {
        std::uint32_t incarnation;
        std::uint32_t number;
        std::string id;
        std::future<Outcome> answered;
        Outcome outcome;
    };
    for (const unsigned seed : {1U, 2U, 3U, 4U}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        record = std::make_shared<EngineRecord>();
        const auto session = Create();
        std::mt19937 draw(seed);
        std::uint32_t incarnation = 1;
        std::uint32_t next = 1;
        std::vector<Sent> sent;
        const auto send = [&](std::uint32_t of, std::uint32_t number) {
            std::string id = std::to_string(sent.size());
            auto answered = std::async(std::launch::async, [session, of, number, id] {
                return Api(session, Ids(*session, {{"IncarnationNo", std::to_string(of)},
                                                   {"SequenceNo", std::to_string(number)},
                                                   {"func", "op"},
                                                   {"args", id}}));
            });
            sent.push_back(Sent{of, number, std::move(id), std::move(answered), {}});
        };
        const auto newIncarnation = [&](dlib::outgoing_things& answer) {
            incarnation = static_cast<std::uint32_t>(std::stoul(answer.headers["Zul-IncarnationNo"]));
            next = 1;
        };
        std::size_t collected = 0;
        for (int move = 0; move < 60; ++move) {
            const unsigned kind = draw() % 12;
            if (kind < 7) {
                // The next number, one before it (sent again) or a few ahead (those between late or lost).
                const std::uint32_t drawn = next + draw() % 5;
                const std::uint32_t number = drawn > 1 ? drawn - 1 : 1;
                send(incarnation, number);
                next = std::max(next, number + 1);
            } else if (kind == 7 && incarnation > 1) {
                send(incarnation - 1, 1 + draw() % 4); // the page before still sends
            } else if (kind == 8) {
                dlib::outgoing_things answer;
                Admission reset("127.0.0.1");
                Session::get_session(Request(Ids(*session, {{"IncarnationNo", "0"}})), answer, reset);
                newIncarnation(answer);
            } else if (kind == 9) {
                dlib::outgoing_things answer;
                Create({{"SessionId", session->sessionIdText()}, {"SessionKey", session->sessionKey()}},
                       &answer);
                newIncarnation(answer);
            } else if (collected < sent.size()) {
                sent[collected].outcome = sent[collected].answered.get(); // time passes
                ++collected;
            }
        }
        for (; collected < sent.size(); ++collected) {
            sent[collected].outcome = sent[collected].answered.get();
        }

        std::map<std::string, int> runs;
        for (const std::string& call : record->Calls()) {
            ++runs[call.substr(call.find(':') + 1)];
        }
        std::set<std::pair<std::uint32_t, std::uint32_t>> numbersRan;
        for (const Sent& call : sent) {
            EXPECT_LE(runs[call.id], 1) << "call " << call.id << " ran twice";
            if (runs[call.id] == 1) {
                EXPECT_TRUE(numbersRan.emplace(call.incarnation, call.number).second)
                    << "#" << call.number << " of incarnation " << call.incarnation << " ran twice";
            }
        }
        for (Sent& call : sent) {
            const Outcome& outcome = call.outcome;
            const bool ran = runs[call.id] == 1;
            const std::string trace = "call " + call.id + ", #" + std::to_string(call.number) +
                                      " of incarnation " + std::to_string(call.incarnation) + ": " +
                                      outcome.error + outcome.body;
            if (!outcome.error.empty() || call.outcome.answer.headers["Zul-Reset"] == "true") {
                EXPECT_FALSE(ran) << trace;
                EXPECT_EQ(outcome.body, "") << trace;
            } else if (outcome.body.empty()) {
                EXPECT_FALSE(ran) << trace;
                EXPECT_EQ(numbersRan.count({call.incarnation, call.number}), 1U)
                    << trace << ": answered as run, and no call of its number ran";
            } else {
                EXPECT_TRUE(ran) << trace;
                EXPECT_EQ(outcome.body, R"({"ran":")" + call.id + R"("})") << trace;
            }
        }
        killSession(session);
    }
}

TEST_F(AutoSequencerTest, ClosedSessionAbortsParkedAndLaterCalls)
{
    const auto session = Create();
    auto parked = Park(session, 4);
    killSession(session);
    EXPECT_EQ(parked.get().error, "Error(400) Aborting request #4 in session 1.");
    EXPECT_EQ(Send(session, 6).get().error, "Error(400) Aborting request #6 in session 1.");
    EXPECT_TRUE(record->Calls().empty());
}

TEST_F(AutoSequencerTest, NumberFarAheadIsRefusedAndTheSequenceStays)
{
    const auto session = Create();
    Send(session, 1).get();
    for (const std::uint32_t number : {2U + kMaxSequenceAhead + 1, 4294967295U}) {
        EXPECT_EQ(Send(session, number).get().error, "Error(400) Bad Request") << number;
    }
    EXPECT_EQ(session->parkedCallCount(), 0U);
    auto last = Park(session, 2 + kMaxSequenceAhead);
    Send(session, 2).get();
    EXPECT_EQ(session->expectedSequence(), 3U);
    killSession(session);
    last.get();
    EXPECT_EQ(record->Calls(), Ran({1, 2}));
}

} // namespace
} // namespace TealProxy::HttpServer::Testing
