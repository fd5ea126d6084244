// One session's engine cannot hold up the others: a stopped or hung engine delays its own session
// only, is killed after the exchange time-out and reaped, and engines end with their front end.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ConsoleFixture.h"

#include <csignal>
#include <future>

namespace E2e {
namespace {

using namespace std::chrono_literals;

// A request that must answer within the time; answers nothing when it did not.
std::optional<Answer> Within(std::chrono::milliseconds limit, std::future<Answer>& request)
{
    if (request.wait_for(limit) != std::future_status::ready) {
        return std::nullopt;
    }
    return request.get();
}

class EngineIsolation : public ConsoleProgram
{
protected:
    void SetUp() override
    {
        installation_.SetConfig(ConfigKeys::EngineTimeout, 3);
        // Level 2 logs each call of a session as it takes the session's turn ("func: <name>"),
        // which orders the calls a test sends to one session.
        Start({"--debug", "2"});
    }

    // Waits until the session's call of the function holds the session's turn (logged as it takes
    // it); the calls sent later wait behind it.
    bool HoldsTurn(const BrowserSession& session, const std::string& function)
    {
        const std::string line = "-" + session.id + "): func: " + function;
        return Eventually([&] { return installation_.Log().find(line) != std::string::npos; });
    }

    // Requests still waiting on a stopped engine end once it is gone: declared after the futures of
    // a test, so that a failed check cannot leave them waiting for ever.
    struct KillStopped
    {
        std::vector<pid_t>& stopped;
        ~KillStopped()
        {
            for (const pid_t pid : stopped) {
                ::kill(pid, SIGKILL);
            }
        }
    };

    // The program's engine that is not among those before (-1 when there is none).
    pid_t NewEngine(const std::vector<pid_t>& before)
    {
        for (const pid_t pid : EngineChildren(program_->Pid())) {
            if (std::find(before.begin(), before.end(), pid) == before.end()) {
                return pid;
            }
        }
        return -1;
    }

    // Creates a session and answers it with the pid of the engine it started.
    std::pair<BrowserSession, pid_t> SessionWithEngine()
    {
        const std::vector<pid_t> before = EngineChildren(program_->Pid());
        const BrowserSession session = CreateSession();
        const pid_t engine = NewEngine(before);
        if (engine < 0) {
            ADD_FAILURE() << "no engine for session " << session.id;
        }
        return {session, engine};
    }

    // Another session's call and poll, and the start of a new session, answer within two seconds.
    void ExpectOthersGoOn(const BrowserSession& other)
    {
        std::future<Answer> call = Later("/zul/api?" + other.Query() + "&func=echo&args=x");
        std::future<Answer> poll = Later("/zul/ka?" + other.Query() + "&limit=0");
        std::future<Answer> created = Later("/zul/createSession");
        const auto callAnswer = Within(2s, call);
        ASSERT_TRUE(callAnswer);
        EXPECT_EQ(callAnswer->body, "x");
        const auto pollAnswer = Within(2s, poll);
        ASSERT_TRUE(pollAnswer);
        EXPECT_EQ(pollAnswer->status, 200);
        const auto createdAnswer = Within(2s, created);
        ASSERT_TRUE(createdAnswer);
        EXPECT_EQ(createdAnswer->status, 200);
    }

    void Stop(pid_t engine)
    {
        stopped_.push_back(engine);
        ASSERT_EQ(::kill(engine, SIGSTOP), 0);
    }

    std::future<Answer> Later(const std::string& target)
    {
        return std::async(std::launch::async, [this, target] { return Get(port_, target); });
    }

    std::vector<pid_t> stopped_;
};

TEST_F(EngineIsolation, StoppedEngineHoldsUpNoOtherSessionAndIsKilledAfterTheTimeOut)
{
    const auto [stuck, engine] = SessionWithEngine();
    const BrowserSession other = CreateSession();
    std::future<Answer> own, reattach;
    const KillStopped guard{stopped_};
    Stop(engine);

    // A background call, a foreground call and a re-attach of the stuck session all wait on it, in
    // that order: the background call is inside the engine when the time-out ends it, and the
    // foreground call, next in turn, meets the engine gone.
    EXPECT_EQ(Api(stuck, "func=sleep&args=1&hndl=H").body, "Started in Background");
    own = Later("/zul/api?" + stuck.Query() + "&func=echo&args=1");
    ASSERT_TRUE(HoldsTurn(stuck, "echo"));
    reattach = Later("/zul/createSession?SessionKey=" + stuck.key);

    // Meanwhile every other session goes on, and new sessions start.
    ExpectOthersGoOn(other);

    // Past the exchange time-out the engine is killed and reaped, and its session is gone.
    const auto ownAnswer = Within(20s, own);
    ASSERT_TRUE(ownAnswer);
    EXPECT_EQ(ownAnswer->status, 500) << ownAnswer->body;
    EXPECT_TRUE(Eventually([engine = engine] { return !ProcessExists(engine); }));
    EXPECT_EQ(Api(stuck, "func=echo&args=1").status, 404);
    EXPECT_TRUE(Within(20s, reattach));
    EXPECT_EQ(Api(other, "func=echo&args=y").body, "y");
}

// A session whose engine hangs in its start holds up nobody else; once the stalled start has failed
// nothing of it is left, and its key (the server's, never told to anyone) re-attaches nothing.
TEST_F(EngineIsolation, StalledSessionStartHoldsUpNoOtherSession)
{
    const BrowserSession other = CreateSession();
    const std::vector<pid_t> before = EngineChildren(program_->Pid());
    std::future<Answer> stalled = Later("/zul/createSession?language=x-stall");
    const KillStopped guard{stopped_};
    ASSERT_TRUE(Eventually([&] { return NewEngine(before) > 0; }));
    stopped_.push_back(NewEngine(before));

    ExpectOthersGoOn(other);

    // Past the exchange time-out the stalled start fails; the next start is a session of its own.
    const auto stalledAnswer = Within(20s, stalled);
    ASSERT_TRUE(stalledAnswer);
    EXPECT_EQ(stalledAnswer->status, 500);
    EXPECT_FALSE(stalledAnswer->HasHeader("zul-sessionkey"));
    const BrowserSession next = CreateSession();
    EXPECT_EQ(Api(next, "func=echo&args=2").body, "2");
}

TEST_F(EngineIsolation, KilledIdleEngineIsReapedAtOnce)
{
    const auto [session, engine] = SessionWithEngine();
    ASSERT_EQ(::kill(engine, SIGKILL), 0);
    // No call of the session follows: the front end reaps it on its own.
    EXPECT_TRUE(Eventually([engine = engine] { return !ProcessExists(engine); }));
}

TEST_F(EngineIsolation, ASessionWhoseEngineIsGoneSaysWhyToTheCallAndToLaterRequests)
{
    const std::string reopen = ". Please reload the page and open the document again.";
    const struct
    {
        int signal;
        std::string said;   // in the answers
        std::string logged; // after "engine process <pid>"
    } cases[] = {
        {SIGKILL, "the engine of this session has ended", " ended"},
        {SIGSTOP, "the engine of this session did not answer within 3 seconds and was ended",
         " did not answer within 3 seconds (Server/EngineTimeout): killed"},
    };
    std::vector<BrowserSession> ended;
    for (const auto& c : cases) {
        const auto [session, engine] = SessionWithEngine();
        ended.push_back(session);
        const KillStopped guard{stopped_};
        if (c.signal == SIGSTOP) {
            Stop(engine);
        } else {
            ASSERT_EQ(::kill(engine, c.signal), 0);
            ASSERT_TRUE(Eventually([engine = engine] { return !ProcessExists(engine); }));
        }
        const Answer lost = Api(session, "func=echo&args=1");
        EXPECT_EQ(lost.status, 500) << c.said;
        EXPECT_TRUE(lost.body.starts_with("Lost connection to server: " + c.said + reopen + " Reference: "))
            << lost.body;
        // The session is gone, and its next call and poll learn why, not that it timed out.
        for (const std::string& target : {"/zul/api?" + session.Query() + "&func=echo&args=2",
                                          "/zul/ka?" + session.Query() + "&limit=0"}) {
            const Answer later = Get(port_, target);
            EXPECT_EQ(later.status, 404) << target;
            EXPECT_EQ(later.body, "Error(404) Lost connection to server: " + c.said + reopen) << target;
        }
        EXPECT_NE(installation_.Log().find("engine process " + std::to_string(engine) + c.logged),
                  std::string::npos)
            << installation_.Log();
    }
    // The key with another session's id names no session, as before.
    EXPECT_EQ(Get(port_, "/zul/api?SessionId=999&SessionKey=" + ended.front().key + "&func=echo&args=3").body,
              "Error(404) The service has been restarted, or the session was timed out. Please reload the "
              "page to start a new session.");
}

TEST(EngineLifetime, EngineEndsWithItsFrontEnd)
{
    Installation installation;
    Program program(installation,
                    {"-f", installation.Root().string(), "--log", installation.LogFile().string()},
                    Program::Engine::Real);
    const std::uint16_t port = program.WaitForUrlPort();
    ASSERT_EQ(Get(port, "/zul/createSession").status, 200);
    const std::vector<pid_t> engines = EngineChildren(program.Pid());
    ASSERT_EQ(engines.size(), 1U);
    // A stopped engine never reads again, so only the end of its front end can end it. The engine
    // ends by its own hand (it first ends the outside programs it runs), and a stopped process runs
    // nothing: the signal its front end's end sent waits until it is continued.
    ASSERT_EQ(::kill(engines[0], SIGSTOP), 0);
    program.Signal(SIGKILL);
    program.WaitForExit(5s);
    ASSERT_EQ(::kill(engines[0], SIGCONT), 0);
    const bool ended = Eventually([&] { return !ProcessRuns(engines[0]); });
    if (!ended) {
        ::kill(engines[0], SIGKILL);
    }
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace E2e
