// No one client takes what all browsers of a server share: calls waiting for their turn, parked
// keep-alive polls, sessions, body memory and upload slots are bounded per client address as well
// as in all, what a client leaves behind ends with its connection, and killSession ends a session
// at once, whatever its engine is doing. Clients of other addresses connect from 127.0.0.2: the
// whole of 127.0.0.0/8 reaches the loopback server.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ClientConnection.h"
#include "tests/e2e/E2eSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

namespace E2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kThisClient = "127.0.0.1";
constexpr const char* kOtherClient = "127.0.0.2";

struct Session
{
    std::string query; // "SessionId=..&SessionKey=.."
};

// The sockets of the server's port that the client has closed and the server has not
// (CLOSE_WAIT), from the machine's IPv4 socket table.
int HalfClosedSockets(std::uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column names
    int count = 0;
    while (std::getline(table, line)) {
        // "  sl  local_address rem_address   st ...": the local port in hexadecimal, the state 08.
        std::istringstream fields(line);
        std::string slot;
        std::string local;
        std::string remote;
        std::string state;
        fields >> slot >> local >> remote >> state;
        const std::size_t colon = local.find(':');
        if (colon != std::string::npos && state == "08" &&
            std::stoul(local.substr(colon + 1), nullptr, 16) == port) {
            ++count;
        }
    }
    return count;
}

// A server run (--server) of the stand-in engine whose limits each test sets small.
class ClientBounds : public ::testing::Test
{
protected:
    void Start()
    {
        port_ = FreePort();
        program_ = std::make_unique<Program>(installation_, ServerWords(installation_, port_));
        // Ready once it prints its URL, which it does once it listens.
        ASSERT_EQ(program_->WaitForUrlPort(), port_);
    }

    static std::string Request(const std::string& target)
    {
        return "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    }
    std::unique_ptr<ClientConnection> Send(const char* from, const std::string& target)
    {
        return std::make_unique<ClientConnection>(port_, from, Request(target));
    }
    // A new session of a browser at that address; an empty query when refused (status in status).
    Session CreateSession(const char* from, int* status = nullptr)
    {
        ClientConnection answer(port_, from, Request("/zul/createSession"));
        const int got = answer.StatusWithin(30s);
        if (status != nullptr) {
            *status = got;
        } else {
            EXPECT_EQ(got, 200);
        }
        if (got != 200) {
            return {};
        }
        return {"SessionId=" + answer.Header("Zul-SessionId") +
                "&SessionKey=" + answer.Header("Zul-SessionKey")};
    }
    std::unique_ptr<ClientConnection> Call(const char* from, const Session& session,
                                           const std::string& function, const std::string& arguments)
    {
        return Send(from, "/zul/api?" + session.query + "&func=" + function + "&args=" + arguments);
    }
    // Calls that either wait their turn (no answer within a while) or are refused with 503 at once;
    // answers how many waited before the first refusal, or -1 when none was refused among `most`.
    int CallsWaitingBeforeRefusal(const char* from, const std::vector<Session>& sessions, int most,
                                  std::vector<std::unique_ptr<ClientConnection>>& waiting)
    {
        const std::size_t before = waiting.size();
        for (int i = 0; i < most; ++i) {
            auto call = Call(from, sessions[static_cast<std::size_t>(i) % sessions.size()], "echo", "1");
            const int status = call->StatusWithin(1500ms);
            if (status == 503) {
                return static_cast<int>(waiting.size() - before);
            }
            if (status == 0) {
                waiting.push_back(std::move(call));
            } else {
                // Ran before the long call took the session: it waited for nothing.
                EXPECT_EQ(status, 200) << "call " << i;
            }
        }
        return -1;
    }
    std::vector<pid_t> Engines() const { return EngineChildren(program_->Pid()); }

    Installation installation_;
    std::unique_ptr<Program> program_;
    std::uint16_t port_ = 0;
};

TEST_F(ClientBounds, CallsBeyondTheQueueAnswer503AndKillSessionIsNotQueued)
{
    installation_.SetConfigNumber(ConfigKeys::MaxQueuedCalls, 2);
    Start();
    const Session session = CreateSession(kThisClient);
    const auto running = Call(kThisClient, session, "sleep", "60000");
    std::vector<std::unique_ptr<ClientConnection>> waiting;
    EXPECT_EQ(CallsWaitingBeforeRefusal(kThisClient, {session}, 6, waiting), 2);

    // Another browser is served meanwhile, and the session's own killSession answers at once.
    const Session other = CreateSession(kOtherClient);
    EXPECT_EQ(Call(kOtherClient, other, "echo", "1")->StatusWithin(20s), 200);
    EXPECT_EQ(Send(kThisClient, "/zul/killSession?" + session.query)->StatusWithin(20s), 200);
    // What waited for the session ends with it.
    for (const auto& call : waiting) {
        EXPECT_NE(call->StatusWithin(20s), 0);
    }
    EXPECT_NE(running->StatusWithin(20s), 0);
}

TEST_F(ClientBounds, OneClientAddressGetsOnlyItsShareOfWaitingConnections)
{
    installation_.SetConfigNumber(ConfigKeys::MaxQueuedCalls, 4);
    installation_.SetConfigNumber(ConfigKeys::MaxWaitingPerClient, 3);
    Start();
    const std::vector<Session> mine{CreateSession(kThisClient), CreateSession(kThisClient)};
    std::vector<std::unique_ptr<ClientConnection>> running;
    running.reserve(mine.size());
    for (const Session& session : mine) {
        running.push_back(Call(kThisClient, session, "sleep", "60000"));
    }
    std::vector<std::unique_ptr<ClientConnection>> waiting;
    // Two sessions' calls together, and the address's parked polls with them.
    EXPECT_EQ(CallsWaitingBeforeRefusal(kThisClient, mine, 6, waiting), 3);
    EXPECT_EQ(Send(kThisClient, "/zul/ka?" + mine[0].query + "&timer=60000&limit=1")->StatusWithin(5s), 503);

    // Another address's calls still wait their turn.
    const Session other = CreateSession(kOtherClient);
    const auto otherRunning = Call(kOtherClient, other, "sleep", "60000");
    std::vector<std::unique_ptr<ClientConnection>> otherWaiting;
    EXPECT_EQ(CallsWaitingBeforeRefusal(kOtherClient, {other}, 2, otherWaiting), -1);
    // Their engines end now, not when their long calls would.
    for (const Session& session : mine) {
        EXPECT_EQ(Send(kThisClient, "/zul/killSession?" + session.query)->StatusWithin(20s), 200);
    }
    EXPECT_EQ(Send(kOtherClient, "/zul/killSession?" + other.query)->StatusWithin(20s), 200);
}

TEST_F(ClientBounds, KeepAlivePollsEndWithTheirConnectionAndTheSessionIsReaped)
{
    installation_.SetConfigNumber(ConfigKeys::MaxKeepAlivePeriod, 2);
    Start();
    const Session session = CreateSession(kThisClient);
    ASSERT_EQ(Engines().size(), 1U);
    const pid_t engine = Engines().front();
    {
        std::vector<std::unique_ptr<ClientConnection>> polls;
        for (int i = 0; i < 4; ++i) {
            polls.push_back(Send(kThisClient, "/zul/ka?" + session.query + "&timer=4294967295&limit=4"));
            EXPECT_EQ(polls.back()->StatusWithin(200ms), 0); // parked
        }
    } // the client goes away
    EXPECT_TRUE(Eventually([&] { return HalfClosedSockets(port_) == 0; }, 10s))
        << HalfClosedSockets(port_) << " connections left half-closed";
    // The session is reaped as an idle one whatever period its polls asked for.
    EXPECT_TRUE(Eventually([&] { return !ProcessExists(engine); }, 30s));
    EXPECT_EQ(Get(port_, "/zul/api?" + session.query + "&func=echo&args=1").status, 404);
}

TEST_F(ClientBounds, SessionsAreCappedPerClientAddressAndInAll)
{
    installation_.SetConfigNumber(ConfigKeys::MaxSessions, 3);
    installation_.SetConfigNumber(ConfigKeys::MaxSessionsPerClient, 2);
    Start();
    const Session first = CreateSession(kThisClient);
    CreateSession(kThisClient);
    int status = 0;
    CreateSession(kThisClient, &status);
    EXPECT_EQ(status, 503);
    CreateSession(kOtherClient);
    CreateSession(kOtherClient, &status);
    EXPECT_EQ(status, 503); // three in all
    // A session that ends makes room.
    EXPECT_EQ(Send(kThisClient, "/zul/killSession?" + first.query)->StatusWithin(20s), 200);
    CreateSession(kOtherClient);
}

std::string Post(const std::string& target, unsigned long length, const std::string& type)
{
    return "POST " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

TEST_F(ClientBounds, ABodyThatStopsArrivingIsDroppedAfterTheRequestTime)
{
    installation_.SetConfigNumber(ConfigKeys::RequestTimeout, 2);
    Start();
    // Sent fast, the first bytes would once have earned the rest of the body a minute's time.
    ClientConnection stalled(port_, kThisClient, Post("/zul/api", 6UL << 20, "text/plain"));
    stalled.Send(std::string(4UL << 20, 'a'));
    EXPECT_TRUE(stalled.ClosedWithin(20s));
}

TEST_F(ClientBounds, OneClientAddressGetsOnlyItsShareOfBodyMemory)
{
    installation_.SetConfigNumber(ConfigKeys::MaxBodyMemory, 4);
    Start();
    const unsigned long length = 1900UL * 1024;
    ClientConnection held(port_, kThisClient, Post("/zul/api", length, "text/plain"));
    held.Send(std::string(length - 1024, 'a'));
    // The address has nearly half the cap: its next body is refused before it is read, another
    // address's is read.
    EXPECT_TRUE(Eventually([&] {
        return ClientConnection(port_, kThisClient, Post("/zul/api", 600UL * 1024, "text/plain"))
                   .StatusWithin(3s) == 503;
    }));
    ClientConnection other(port_, kOtherClient, Post("/zul/api", length, "text/plain"));
    other.Send(std::string(length, 'c'));
    const int status = other.StatusWithin(20s);
    EXPECT_NE(status, 503);
    EXPECT_NE(status, 0);
}

TEST_F(ClientBounds, OneClientAddressGetsOnlyItsShareOfUploadSlots)
{
    installation_.SetConfigNumber(ConfigKeys::MaxUploads, 2);
    Start();
    const std::string upload =
        Post("/zul/upload?SessionId=1&SessionKey=AAAAAAAAAAAAAAAA", 64UL << 20,
             "multipart/form-data; boundary=b") +
        "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.tlx\"\r\n\r\n";
    ClientConnection stalled(port_, kThisClient, upload);
    ASSERT_EQ(stalled.StatusWithin(500ms), 0); // its body is being read
    // The address's second upload at once is refused before its body is read; another's is taken.
    EXPECT_EQ(ClientConnection(port_, kThisClient, upload).StatusWithin(5s), 503);
    ClientConnection other(port_, kOtherClient, upload);
    EXPECT_EQ(other.StatusWithin(1s), 0); // reading its body
}

TEST_F(ClientBounds, KillSessionDuringALongCallEndsTheEngineAtOnce)
{
    Start();
    const Session session = CreateSession(kThisClient);
    ASSERT_EQ(Engines().size(), 1U);
    const pid_t engine = Engines().front();
    const auto running = Call(kThisClient, session, "sleep", "60000");
    EXPECT_EQ(running->StatusWithin(500ms), 0);
    EXPECT_EQ(Send(kThisClient, "/zul/killSession?" + session.query)->StatusWithin(20s), 200);
    EXPECT_TRUE(Eventually([&] { return !ProcessExists(engine); }, 10s));
    EXPECT_NE(running->StatusWithin(20s), 0);
}

} // namespace
} // namespace E2e
