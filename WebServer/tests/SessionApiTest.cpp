// API calls in the foreground and the background, progress notifications, cancel, and the answers
// queued for keep-alive polls.
#include "WebServer/Sessions/BackgroundCall.h"
#include "WebServer/tests/SessionTestSupport.h"

#include <condition_variable>
#include <future>

namespace TealProxy::HttpServer::Testing {
namespace {

// A gate that calls wait at until the test opens it.
class Gate
{
public:
    // The caller is counted and the change announced before blocking, so a test polling Waiting
    // sees the call arrive; the predicate returns at once if Open came first and keeps spurious
    // wakeups from letting a call through.
    void Wait()
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void Open()
    {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // The count only grows: calls that have already passed an open gate are still counted.
    int Waiting()
    {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int waiting_ = 0;
};

class SessionApiTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The fake engine answers each known function with a fixed text; any other name throws
        // ProxyException with an error object, which the tests expect back as status 472.
        behaviour = [this](FakeEngine& engine, const std::string& name,
                           const std::string& args) -> std::string {
            if (name == "resetUndoStack") {
                return R"({"do":{"seq":0,"undo":false,"redo":false}})";
            }
            if (name == "updateSchemas") {
                // Two notifications are sent and the answer records whether each was taken, so
                // "[true,true]" means both were accepted by the session.
                const bool first = engine.Notify(R"({"type":"Importing","comm":"1"})");
                const bool second = engine.Notify(R"({"type":"Importing","comm":"2"})");
                return std::string("[") + (first ? "true" : "false") + "," + (second ? "true" : "false") +
                       "]";
            }
            if (name == "wait") {
                // The engine thread blocks here, holding the call in flight until the test opens
                // the gate.
                gate.Wait();
                return R"({"waited":true})";
            }
            if (name == "lost") {
                HttpServer::lostConnection();
            }
            if (name == "echo") {
                return args;
            }
            throw ProxyException(R"({"errorMessage":"Unknown","errorCode":50000})");
        };
    }

    void TearDown() override
    {
        // The gate is opened before reaping so no background call is still parked in Wait when the
        // background calls are collected.
        gate.Open();
        reapBackground();
        SessionTest::TearDown();
    }

    // A keep-alive carrying only the session's ids, which takes one queued reply per call.
    Outcome Poll(const std::shared_ptr<Session>& session) { return KeepAlive(session, Ids(*session)); }

    Gate gate;
};

TEST_F(SessionApiTest, ForegroundCallAnswersTheEngineJsonOrTheErrorObject)
{
    const auto session = Create();
    const Outcome ok = Api(session, Ids(*session, {{"func", "resetUndoStack"}, {"args", "{}"}}));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"({"do":{"seq":0,"undo":false,"redo":false}})");
    EXPECT_EQ(ok.answer.headers["Content-Type"], "application/json; charset=utf-8");

    const Outcome failed = Api(session, Ids(*session, {{"func", "noSuchOp"}}));
    // An engine exception is answered with 472 and the exception's JSON as the body, with the same
    // JSON content type as a success.
    EXPECT_EQ(failed.status, 472);
    EXPECT_EQ(failed.body, R"({"errorMessage":"Unknown","errorCode":50000})");
    EXPECT_EQ(failed.answer.headers["Content-Type"], "application/json; charset=utf-8");

    EXPECT_EQ(Api(session, Ids(*session)).error, "Error(404) Missing func");
    EXPECT_EQ(Api(session, Ids(*session, {{"func", "lost"}})).error, "Error(500) Lost connection to server");
    // A hndl value comes back in the Zul-Handle header, so one holding CR LF could add a header of
    // its own; it is refused with 400 instead.
    EXPECT_EQ(Api(session, Ids(*session, {{"func", "echo"}, {"hndl", "a\r\nSet-Cookie: x=y"}})).error,
              "Error(400) Invalid hndl");

    // Every call ends by touching the session, whatever its outcome.
    EXPECT_NE(session->deadline(), kNoDeadline);
}

TEST_F(SessionApiTest, ProgressReachesThePollOnlyWithANotifyHandle)
{
    const auto session = Create();
    // With the notify handle N1, both notifications are queued as replies, and each poll returns
    // one of them in the order sent, tagged with Zul-Notify N1.
    const Outcome withNotify = Api(session, Ids(*session, {{"func", "updateSchemas"}, {"notify", "N1"}}));
    EXPECT_EQ(withNotify.body, "[true,true]");
    ASSERT_EQ(session->replies().size(), 2U);
    for (const char* comm : {"1", "2"}) {
        const Outcome progress = Poll(session);
        EXPECT_EQ(progress.status, 200);
        EXPECT_EQ(progress.answer.headers["Zul-Notify"], "N1");
        EXPECT_EQ(progress.body, std::string(R"({"type":"Importing","comm":")") + comm + R"("})");
    }

    // Without a handle the notifications are dropped, and the engine is told they were taken.
    const Outcome without = Api(session, Ids(*session, {{"func", "updateSchemas"}}));
    // The engine still hears "taken" for both, yet nothing is queued for a poll.
    EXPECT_EQ(without.body, "[true,true]");
    EXPECT_EQ(session->replies().size(), 0U);
}

TEST_F(SessionApiTest, BackgroundResultArrivesThroughThePoll)
{
    const auto session = Create();
    // A hndl sends the call to the background: the request is answered at once in plain text, and
    // the engine's answer is kept for a later poll.
    const Outcome started = Api(session, Ids(*session, {{"func", "resetUndoStack"}, {"hndl", "H"}}));
    EXPECT_EQ(started.body, "Started in Background");
    EXPECT_EQ(started.answer.headers["Content-Type"], "text/plain; charset=utf-8");

    const Outcome result = Poll(session); // parks until the answer is queued
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.answer.headers["Zul-Handle"], "H");
    EXPECT_EQ(result.answer.headers["Content-Type"], "application/json; charset=utf-8");
    EXPECT_EQ(result.body, R"({"do":{"seq":0,"undo":false,"redo":false}})");

    Api(session, Ids(*session, {{"func", "noSuchOp"}, {"hndl", "H2"}}));
    const Outcome error = Poll(session);
    EXPECT_EQ(error.status, 472);
    EXPECT_EQ(error.answer.headers["Zul-Handle"], "H2");
    EXPECT_EQ(error.body, R"({"errorMessage":"Unknown","errorCode":50000})");

    // A lost connection in the background reaches the poll as a 500 in plain text rather than as
    // an engine error.
    Api(session, Ids(*session, {{"func", "lost"}, {"hndl", "H3"}}));
    const Outcome lost = Poll(session);
    EXPECT_EQ(lost.status, 500);
    EXPECT_EQ(lost.answer.headers["Content-Type"], "text/plain; charset=utf-8");
    EXPECT_EQ(lost.body, "Error(500) Lost connection to server");
}

TEST_F(SessionApiTest, CancelledHandleQueuesNothing)
{
    const auto session = Create();
    Api(session, Ids(*session, {{"func", "wait"}, {"hndl", "H"}}));
    // Waiting until the call is inside Wait makes the cancel land while the call runs, not before
    // it starts.
    ASSERT_TRUE(Eventually([&] { return gate.Waiting() == 1; }));

    std::ostringstream out;
    dlib::outgoing_things answer;
    // The cancel names the handle under "handle", not "hndl", and answers "OK" with that handle
    // echoed.
    Session::cancel(session, out, Request(Ids(*session, {{"handle", "H"}})), answer);
    EXPECT_EQ(out.str(), "OK");
    EXPECT_EQ(answer.headers["Zul-Handle"], "H");
    EXPECT_EQ(answer.headers["Content-Type"], "text/plain; charset=utf-8");

    gate.Open();
    reapBackground();
    // The engine did run the call once, but its late answer is dropped, so no reply is queued for
    // the handle.
    EXPECT_EQ(record->Calls(), std::vector<std::string>{"wait:"});
    EXPECT_EQ(session->replies().size(), 0U);
}

TEST_F(SessionApiTest, BackgroundCallHoldsUpItsOwnSessionOnly)
{
    const auto first = Create();
    const auto second = Create();
    Api(first, Ids(*first, {{"func", "wait"}, {"hndl", "H"}}));
    ASSERT_TRUE(Eventually([&] { return gate.Waiting() == 1; }));

    // Another session's calls run at once, a background call of their own included.
    EXPECT_EQ(Api(second, Ids(*second, {{"func", "echo"}, {"args", "x"}})).body, "x");
    EXPECT_EQ(Api(second, Ids(*second, {{"func", "echo"}, {"args", "y"}, {"hndl", "B"}})).body,
              "Started in Background");
    // Three calls reached the engine: the first session's wait and both of the second session's
    // echoes.
    EXPECT_TRUE(Eventually([&] { return record->Calls().size() == 3; }));

    // The session's own second call waits for its first.
    auto own = std::async(std::launch::async, [&] {
        return Api(first, Ids(*first, {{"func", "echo"}, {"args", "z"}}));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // room for a wrong overtaking
    // Still three: the first session's echo has not reached the engine while its wait holds the
    // session.
    EXPECT_EQ(record->Calls().size(), 3U);
    gate.Open();
    EXPECT_EQ(own.get().body, "z");
    reapBackground();
    // The parked echo is the fourth call, run once the wait let go.
    EXPECT_EQ(record->Calls().size(), 4U);
}

TEST_F(SessionApiTest, KilledSessionOutlivesItsBackgroundCall)
{
    auto session = Create();
    Api(session, Ids(*session, {{"func", "wait"}, {"hndl", "H"}}));
    ASSERT_TRUE(Eventually([&] { return gate.Waiting() == 1; }));
    // The session is killed and the test drops its own pointer, leaving the background call as the
    // last holder.
    killSession(session);
    session.reset();
    EXPECT_EQ(record->destroyed, 0); // the call still holds it
    gate.Open();
    reapBackground();
    // Once the call ends and is reaped, the session is destroyed and none is left live.
    EXPECT_EQ(record->destroyed, 1);
    EXPECT_EQ(LiveSessionCount(), 0);
}

} // namespace
} // namespace TealProxy::HttpServer::Testing
