// Keep-alive polls, the session watchdog and the auto-recover saves they drive.
#include "WebServer/Sessions/SessionWatchdog.h"
#include "WebServer/tests/SessionTestSupport.h"

#include <condition_variable>
#include <future>

namespace TealProxy::HttpServer::Testing {
namespace {

std::atomic<std::uint64_t> fakeNow{1000000};
std::uint64_t FakeClock()
{
    return fakeNow.load();
}

class KeepAliveTest : public SessionTest
{
protected:
    std::future<Outcome> ParkPoll(const std::shared_ptr<Session>& session,
                                  const std::map<std::string, std::string>& queries = {})
    {
        const std::size_t before = session->replies().pollCount();
        auto poll = std::async(std::launch::async,
                               [session, queries] { return KeepAlive(session, Ids(*session, queries)); });
        EXPECT_TRUE(Eventually([&] { return session->replies().pollCount() > before; }));
        return poll;
    }

    // The watchdog on a thread of its own for the test's duration.
    class Watchdog
    {
    public:
        Watchdog() : thread_([] { sessionWatchdog(true); }) {}
        ~Watchdog() { Stop(); }
        void Stop()
        {
            if (thread_.joinable()) {
                sessionWatchdog(false);
                thread_.join();
            }
        }

    private:
        std::thread thread_;
    };

    static bool InTable(const std::shared_ptr<Session>& session)
    {
        std::lock_guard lock(Sessions().tableLock);
        return Sessions().sessions.count(session->sessionKey()) != 0;
    }
};

TEST_F(KeepAliveTest, QueuedAnswerIsDeliveredAtOnceOnePerPoll)
{
    const auto session = Create();
    session->replies().pushNotification(R"({"n":1})");
    session->replies().pushNotification(R"({"n":2})");
    const Outcome first = KeepAlive(session, Ids(*session));
    EXPECT_EQ(first.body, R"({"n":1})");
    EXPECT_EQ(first.answer.headers["Zul-Notify"], "error");
    EXPECT_EQ(KeepAlive(session, Ids(*session)).body, R"({"n":2})");
    EXPECT_EQ(session->replies().pollCount(), 0U);
}

TEST_F(KeepAliveTest, NewerPollBeyondTheLimitReleasesTheOlder)
{
    const auto session = Create();
    auto older = ParkPoll(session);
    auto newer = std::async(std::launch::async, [session] { return KeepAlive(session, Ids(*session)); });
    const Outcome released = older.get(); // ends as soon as the newer one parks
    EXPECT_EQ(session->replies().pollCount(), 1U);
    EXPECT_EQ(released.error, "");
    EXPECT_EQ(released.status, 200);
    EXPECT_EQ(released.body, "");

    session->replies().pushNotification(R"({"late":true})");
    EXPECT_EQ(newer.get().body, R"({"late":true})");

    // Limit 0: every poll returns at once.
    EXPECT_EQ(KeepAlive(session, Ids(*session, {{"limit", "0"}})).body, "");
}

TEST_F(KeepAliveTest, HugeLimitParksNoMoreThanTheCap)
{
    const auto session = Create();
    std::vector<std::future<Outcome>> polls;
    for (std::uint32_t i = 0; i < kMaxKeepAlivePolls; ++i) {
        polls.push_back(ParkPoll(session, {{"limit", "4294967295"}}));
    }
    // One more releases the oldest instead of parking beside it.
    auto extra = std::async(std::launch::async, [session] {
        return KeepAlive(session, Ids(*session, {{"limit", "4294967295"}}));
    });
    EXPECT_EQ(polls.front().get().body, "");
    EXPECT_EQ(session->replies().pollCount(), kMaxKeepAlivePolls);
    killSession(session);
    for (std::size_t i = 1; i < polls.size(); ++i) {
        EXPECT_EQ(polls[i].get().error, "Error(400) Session Aborted");
    }
    EXPECT_EQ(extra.get().error, "Error(400) Session Aborted");
}

TEST_F(KeepAliveTest, ResetAndCloseEndParkedPolls)
{
    const auto session = Create();
    auto poll = ParkPoll(session);
    dlib::outgoing_things answer;
    Session::get_session(Request(Ids(*session, {{"IncarnationNo", "0"}})), answer, admission);
    const Outcome reset = poll.get();
    EXPECT_EQ(reset.error, "");
    EXPECT_EQ(reset.answer.headers["Zul-Reset"], "true");
    EXPECT_EQ(reset.answer.headers["Content-Type"], "text/plain; charset=utf-8");

    auto parked = ParkPoll(session);
    killSession(session);
    EXPECT_EQ(parked.get().error, "Error(400) Session Aborted");
    EXPECT_EQ(KeepAlive(session, Ids(*session)).error, "Error(400) Session Aborted");
}

TEST_F(KeepAliveTest, TimerSetsAQuarterIntervalAndBadValuesChangeNothing)
{
    const auto session = Create();
    const std::vector<std::pair<std::string, std::uint32_t>> rows{
        // A period beyond the longest one a browser may ask for (300 s) counts as that one.
        {"60000", 15000}, {"6", 1}, {"abc", 1}, {"-5", 1}, {"99999999999", 75000}, {"3", 0}};
    for (const auto& [timer, interval] : rows) {
        KeepAlive(session, Ids(*session, {{"timer", timer}, {"limit", "0"}}));
        EXPECT_EQ(session->keepAliveInterval(), interval) << timer;
    }
    // With interval and limit both 0 a poll does nothing at all, not even touch the session.
    KeepAlive(session, Ids(*session, {{"timer", "60000"}}));
    EXPECT_EQ(session->keepAliveInterval(), 0U);
}

// A timer below the shortest period (a browser counting in seconds) is raised to it, once logged:
// the session then lives as long as that period, not a few of the browser's milliseconds.
TEST_F(KeepAliveTest, ATimerTooShortToKeepASessionIsRaisedAndLogged)
{
    SetTickClockForTesting(FakeClock);
    minKeepAlivePeriod = std::chrono::seconds(10);
    const auto session = Create();
    const std::vector<std::pair<std::string, std::uint32_t>> rows{{"120", 2500},    {"0", 2500},
                                                                  {"9999", 2500},   {"10000", 2500},
                                                                  {"60000", 15000}, {"99999999999", 75000}};
    for (const auto& [timer, interval] : rows) {
        KeepAlive(session, Ids(*session, {{"timer", timer}, {"limit", "0"}}));
        EXPECT_EQ(session->keepAliveInterval(), interval) << timer;
    }
    const std::string log = LogText();
    const std::string line = "Keep-alive period (\"timer\", in milliseconds) of 120 ms asked in session 1 is "
                             "below the shortest of 10000 ms: 10000 ms are used";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // Logged when it changed the session's period, not at every poll.
    EXPECT_EQ(log.find("of 0 ms asked"), std::string::npos) << log;

    // 120 ms taken as they are would end the session at the fourth check of 30 ms after its last
    // poll. It lives on.
    KeepAlive(session, Ids(*session, {{"timer", "120"}, {"limit", "0"}}));
    for (int check = 1; check <= 8; ++check) {
        fakeNow += 40000;
        EXPECT_FALSE(session->missedDeadline(fakeNow)) << check;
    }
    EXPECT_EQ(session->missedCount(), 0U);
}

TEST_F(KeepAliveTest, FourthMissedDeadlineAborts)
{
    SetTickClockForTesting(FakeClock);
    const auto session = Create();
    KeepAlive(session, Ids(*session, {{"timer", "60000"}, {"limit", "0"}}));
    const std::uint64_t first = fakeNow + 15000000ULL;
    EXPECT_EQ(session->deadline(), first);
    EXPECT_FALSE(session->missedDeadline(first)); // a deadline equal to now is not missed yet
    for (int miss = 1; miss <= 3; ++miss) {
        fakeNow = session->deadline() + 1;
        EXPECT_FALSE(session->missedDeadline(fakeNow)) << miss;
        EXPECT_EQ(session->missedCount(), static_cast<std::uint32_t>(miss));
        EXPECT_EQ(session->deadline(), fakeNow + 15000000ULL);
    }
    fakeNow = session->deadline() + 1;
    EXPECT_TRUE(session->missedDeadline(fakeNow));

    // A touch starts the count again.
    session->touch();
    EXPECT_EQ(session->missedCount(), 0U);
}

TEST_F(KeepAliveTest, WatchdogAbortsASilentSessionAfterAFinalSave)
{
    autoRecoverMinutes = 0; // no scheduled saves, but the final one still happens
    const auto silent = Create();
    const auto busy = Create();
    auto parked = ParkPoll(silent);
    KeepAlive(silent,
              Ids(*silent, {{"timer", "4"}, {"limit", "0"}})); // interval 1 ms, releases the parked poll
    EXPECT_EQ(parked.get().body, "");
    auto lastPoll = ParkPoll(silent, {{"limit", "1"}});
    busy->touch();

    Watchdog watchdog;
    ASSERT_TRUE(Eventually([&] { return !InTable(silent); }));
    EXPECT_EQ(lastPoll.get().error, "Error(400) Session Aborted");
    EXPECT_EQ(record->Saves(), 1);
    EXPECT_NE(LogText().find("Aborting session 1"), std::string::npos);
    EXPECT_TRUE(InTable(busy)); // its interval is still 15 s

    watchdog.Stop();
    EXPECT_TRUE(busy->isClosed());
    EXPECT_TRUE(InTable(busy));
}

TEST_F(KeepAliveTest, AutoRecoverIntervalAndDueTime)
{
    SetTickClockForTesting(FakeClock);
    autoRecoverMinutes = 60;
    const auto hourly = Create();
    EXPECT_EQ(hourly->autoRecoverInterval(), 3600000000LL);
    EXPECT_FALSE(hourly->isAutoRecoverDue());
    fakeNow += 3600000000ULL;
    EXPECT_TRUE(hourly->isAutoRecoverDue());

    autoRecoverMinutes = -3;
    EXPECT_EQ(Create()->autoRecoverInterval(), 15LL * 60000000);

    autoRecoverMinutes = 0;
    const auto off = Create();
    fakeNow += 100ULL * 3600000000ULL;
    EXPECT_FALSE(off->isAutoRecoverDue());
}

TEST_F(KeepAliveTest, SaveRunsWhenDueAndIsSkippedWhileOneRuns)
{
    SetTickClockForTesting(FakeClock);
    std::mutex gateLock;
    std::condition_variable gateSignal;
    bool open = false;
    onSave = [&] {
        std::unique_lock lock(gateLock);
        gateSignal.wait(lock, [&] { return open; });
    };
    autoRecoverMinutes = 1;
    auto session = Create();
    fakeNow += 60000000ULL;
    session->scheduleAutoRecover(); // starts a save that hangs in the engine
    session->scheduleAutoRecover(); // still running: skipped
    {
        std::lock_guard lock(gateLock);
        open = true;
    }
    gateSignal.notify_all();
    ASSERT_TRUE(Eventually([&] { return record->Saves() == 1; }));
    // The successful save moved the time on: nothing is due now.
    EXPECT_FALSE(session->isAutoRecoverDue());
    session->scheduleAutoRecover();
    // The session's end waits for every save thread it started.
    ClearTable();
    session.reset();
    EXPECT_EQ(record->Saves(), 1);
}

TEST_F(KeepAliveTest, FailedSaveIsLoggedAndStaysDue)
{
    SetTickClockForTesting(FakeClock);
    onSave = [] { HttpServer::lostConnection(); };
    autoRecoverMinutes = 1;
    const auto session = Create();
    fakeNow += 60000000ULL;
    session->saveAutoRecoverNow();
    EXPECT_TRUE(session->isAutoRecoverDue());
    EXPECT_NE(LogText().find("Unable to save auto recovery file: Error(500) Lost connection to server"),
              std::string::npos);
}

} // namespace
} // namespace TealProxy::HttpServer::Testing
