// The router's session verbs: "killSession" and the performance-log lines of timed requests.
#include "WebServer/Http/SessionRequest.h"

#include "WebServer/tests/SessionTestSupport.h"

#include <algorithm>
#include <iterator>
#include <regex>

namespace TealProxy::HttpServer::Testing {
namespace {

// An engine whose auto-recover deletion fails.
class DeleteFailingEngine : public FakeEngine
{
public:
    using FakeEngine::FakeEngine;
    // Throwing here makes killing a session meet a failed auto-recover deletion; "disk gone" shows
    // up inside the logged warning checked below.
    AutoRecoverResult deleteAutoRecoverFile() override { throw std::runtime_error("disk gone"); }
};

class SessionRequestTest : public SessionTest
{
protected:
    // Performance logging and the debug level are process-wide, so they are switched off before
    // the shared fixture cleanup runs.
    void TearDown() override
    {
        ProcessSettings::performanceLogEnabled = false;
        ProgramLog::SetPerformanceLog(false);
        ProgramLog::SetDebugLevel(0);
        SessionTest::TearDown();
    }

    // Runs a path through the real router from a localhost admission; an exception's what() is
    // kept, so a test reads status, body and error together.
    static Outcome Route(const std::string& path, const std::map<std::string, std::string>& queries = {})
    {
        Outcome outcome;
        std::ostringstream out;
        try {
            dlib::incoming_things request = Request(queries);
            request.path = path;
            Admission admission("127.0.0.1");
            SessionRequest(out, request, outcome.answer, admission);
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        outcome.status = outcome.answer.http_return;
        outcome.body = out.str();
        return outcome;
    }

    // Reads the table under tableLock, the lock ClearTable also takes when it swaps the map out.
    static bool InTable(const Session& session)
    {
        std::lock_guard lock(Sessions().tableLock);
        return Sessions().sessions.count(session.sessionKey()) != 0;
    }
};

TEST_F(SessionRequestTest, KillSessionGoesOnWhenTheAutoRecoverDeletionFails)
{
    ProgramLog::SetDebugLevel(1);
    // Replaces the fixture's engine factory for this test only, keeping the shared record,
    // progress sink, behaviour and save hook.
    Environment().makeEngine = [this](Session& session, const Dispatcher::EngineSessionSettings&) {
        return std::make_unique<DeleteFailingEngine>(
            record, [&session](const std::string& text) { return session.replies().progress(text); },
            behaviour, onSave);
    };
    const auto session = Create();
    ASSERT_TRUE(InTable(*session));

    // The kill still closes the session and removes it from the table, and no error reaches the
    // router's caller.
    const Outcome killed = Route("/zul/killSession", Ids(*session));
    EXPECT_EQ(killed.error, "");
    EXPECT_TRUE(session->isClosed());
    EXPECT_FALSE(InTable(*session));
    EXPECT_NE(LogText().find("Unable to delete auto recover file before killing session. (disk gone )"),
              std::string::npos);
    // Once killed, the old id and key no longer reach an engine: the api call ends in an error.
    EXPECT_NE(Route("/zul/api", Ids(*session, {{"func", "op"}})).error, "");
}

TEST_F(SessionRequestTest, TimedRequestsWriteOnePerformanceLineEach)
{
    const std::string performanceLog = (folder_ / "performance.log").string();
    ProgramLog::SetPerformanceLog(true, performanceLog);
    ProcessSettings::performanceLogEnabled = true;

    ASSERT_EQ(Route("/zul/createSession").error, "");
    // createSession gives the test no id back, so the session is taken from the table, which SetUp
    // emptied.
    const auto session = Sessions().sessions.begin()->second;
    ASSERT_EQ(Route("/zul/api", Ids(*session, {{"func", "op"}, {"args", "x"}})).error, "");
    // A keep-alive is expected to add no performance line, leaving two in all.
    ASSERT_EQ(Route("/zul/ka", Ids(*session, {{"limit", "0"}})).error, ""); // not timed

    std::ifstream in(performanceLog);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    const std::string id = session->sessionIdText();
    const std::vector<std::string> expected = {
        "API function 'createSession' in session '" + id + "' took \\d+ms",
        "API function 'op' in session '" + id + "' took \\d+ms",
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line is matched only from ": " to its end, so any prefix the log writes is allowed,
        // and the duration may be any whole number of milliseconds.
        EXPECT_TRUE(std::regex_search(lines[i], std::regex(": " + expected[i] + "$"))) << lines[i];
    }

    // Without the program's "-e" the router writes nothing, even with the log file set.
    ProcessSettings::performanceLogEnabled = false;
    ASSERT_EQ(Route("/zul/api", Ids(*session, {{"func", "op"}})).error, "");
    std::ifstream again(performanceLog);
    // Still two lines: the api call made with the flag off wrote nothing.
    EXPECT_EQ(std::count(std::istreambuf_iterator<char>(again), {}, '\n'), 2);
}

} // namespace
} // namespace TealProxy::HttpServer::Testing
