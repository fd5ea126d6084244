// Sessions over real engine processes (the stand-in engine): the session layer, the engine proxy
// and the process start working together, and nothing is left running afterwards.
#include "WebServer/EngineLink/ProxyApi.h"
#include "WebServer/tests/SessionTestSupport.h"

#include <cerrno>
#include <csignal>
#include <future>

namespace TealProxy::HttpServer::Testing {
namespace {

class SessionEngineTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Each session launches teal_test_engine from the build's bin directory and talks to it
        // through ProxyApi, whose progress texts go into the session's replies, so notifications
        // reach keep-alive polls as they do with the fake engine.
        Environment().makeEngine = [](Session& session, const Dispatcher::EngineSessionSettings& settings) {
            EngineLaunchSettings launch;
            launch.executable = std::string(TEAL_BINARY_DIR) + "/bin/teal_test_engine";
            return std::make_unique<Dispatcher::ProxyApi>(
                spawnEngine(launch), settings,
                [&session](const std::string& text) { return session.replies().progress(text); });
        };
    }

    static pid_t EnginePid(Session& session)
    {
        // The reference cast throws std::bad_cast if the session's engine is not a ProxyApi.
        return dynamic_cast<Dispatcher::ProxyApi&>(session.engine()).EnginePid();
    }

    static bool ProcessGone(pid_t pid)
    {
        // Signal 0 only probes the process; ESRCH is reported only once the process is reaped, so
        // a zombie engine still counts as running.
        return Eventually([pid] { return ::kill(pid, 0) != 0 && errno == ESRCH; });
    }

    static std::string Option(const std::shared_ptr<Session>& session, const std::string& name)
    {
        return Api(session, Ids(*session, {{"func", "getOption"}, {"args", name}})).body;
    }
};

TEST_F(SessionEngineTest, SessionLifeOverAnEngineProcess)
{
    auto session = Create();
    const pid_t pid = EnginePid(*session);
    ASSERT_GT(pid, 0);
    // The engine reports its options as JSON strings, "1" for both in the first session.
    EXPECT_EQ(Option(session, "@sessionId"), R"("1")");
    EXPECT_EQ(Option(session, "@incarnation"), R"("1")");

    const Outcome ok =
        Api(session, Ids(*session, {{"SequenceNo", "1"}, {"func", "resetUndoStack"}, {"args", "{}"}}));
    EXPECT_EQ(ok.body, R"({"do":{"seq":0,"undo":false,"redo":false}})");
    const Outcome failed = Api(session, Ids(*session, {{"SequenceNo", "2"}, {"func", "noSuchOp"}}));
    EXPECT_EQ(failed.status, 472);
    EXPECT_NE(failed.body.find(R"("errorCode":50000)"), std::string::npos);

    EXPECT_EQ(Api(session, Ids(*session, {{"func", "updateSchemas"}, {"notify", "N"}})).body,
              R"({"taken":[1,1]})");
    const Outcome progress = KeepAlive(session, Ids(*session));
    EXPECT_EQ(progress.answer.headers["Zul-Notify"], "N");
    EXPECT_EQ(progress.body, R"({"type":"Importing","comm":"step 1"})");
    KeepAlive(session, Ids(*session));

    EXPECT_EQ(Api(session, Ids(*session, {{"func", "echo"}, {"args", "[1]"}, {"hndl", "H"}})).body,
              "Started in Background");
    const Outcome background = KeepAlive(session, Ids(*session));
    EXPECT_EQ(background.answer.headers["Zul-Handle"], "H");
    EXPECT_EQ(background.body, "[1]");

    dlib::outgoing_things answer;
    // Asking for the session again with IncarnationNo 0 moves the engine's incarnation from "1" to
    // "2".
    Session::get_session(Request(Ids(*session, {{"IncarnationNo", "0"}})), answer, admission);
    EXPECT_EQ(Option(session, "@incarnation"), R"("2")");

    {
        // The direct engine call is made while holding the session's call sequence, and the hold
        // ends with the scope, before the kill.
        const CallSequence::Hold calls = session->holdCalls();
        session->engine().deleteAutoRecoverFile();
    }
    killSession(session);
    session.reset();
    EXPECT_TRUE(ProcessGone(pid));
}

TEST_F(SessionEngineTest, ManySessionsRunTheirSequencedCallsInOrder)
{
    constexpr int kSessions = 8;
    // As many as may wait for their turn in one session (Server/MaxQueuedCalls).
    constexpr int kCalls = 16;
    std::vector<std::shared_ptr<Session>> sessions;
    std::vector<pid_t> pids;
    for (int i = 0; i < kSessions; ++i) {
        sessions.push_back(Create());
        pids.push_back(EnginePid(*sessions.back()));
    }
    // Every call is sent on its own connection thread, the highest numbers first.
    std::vector<std::future<Outcome>> calls;
    // Sending the highest numbers first makes arrival run against SequenceNo order, so only the
    // sequencing can put the appends right.
    for (int n = kCalls; n >= 1; --n) {
        for (const auto& session : sessions) {
            calls.push_back(std::async(std::launch::async, [session, n] {
                return Api(session, Ids(*session, {{"SequenceNo", std::to_string(n)},
                                                   {"func", "append"},
                                                   {"args", std::to_string(n)}}));
            }));
        }
    }
    // Each append answers the list so far, so a session's sixteenth call must see "[1,2,...,16]".
    std::string expected = "[1";
    for (int n = 2; n <= kCalls; ++n) {
        expected += "," + std::to_string(n);
    }
    expected += "]";
    int failures = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        const Outcome outcome = calls[i].get();
        // A call fails if it carries an error text or any status but 200.
        failures += outcome.error.empty() && outcome.status == 200 ? 0 : 1;
        // The first eight futures are the n = 16 calls, one per session, because the outer loop
        // starts at kCalls.
        if (i < static_cast<std::size_t>(kSessions)) {
            EXPECT_EQ(outcome.body, expected); // the last call of each session saw all others before it
        }
    }
    EXPECT_EQ(failures, 0);

    for (auto& session : sessions) {
        killSession(session);
    }
    sessions.clear();
    for (const pid_t pid : pids) {
        // Every engine process must be gone once its session is killed and released.
        EXPECT_TRUE(ProcessGone(pid)) << pid;
    }
    EXPECT_EQ(LiveSessionCount(), 0);
}

} // namespace
} // namespace TealProxy::HttpServer::Testing
