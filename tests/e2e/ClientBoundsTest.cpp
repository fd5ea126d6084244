// No one client takes what all browsers of a server share: calls waiting for their turn, parked
// keep-alive polls, queued background answers, answers being sent, sessions, body memory and
// upload slots are bounded per client address as well as in all, what a client leaves behind
// ends with its connection, and killSession ends a session at once, whatever its engine is
// doing. Clients of other addresses connect from 127.0.0.2: the whole of 127.0.0.0/8 reaches the
// loopback server.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ClientConnection.h"
#include "tests/e2e/E2eSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/resource.h>

namespace E2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kThisClient = "127.0.0.1";
constexpr const char* kOtherClient = "127.0.0.2";

struct Session
{
    std::string query; // "SessionId=..&SessionKey=.."
};

// The sockets of the server's port that the client has closed and the server has not (CLOSE_WAIT).
int HalfClosedSockets(std::uint16_t port)
{
    const std::vector<TcpSocket> sockets = TcpSockets();
    return static_cast<int>(std::count_if(sockets.begin(), sockets.end(), [port](const TcpSocket& socket) {
        return socket.LocalPort() == port && socket.state == "08";
    }));
}

// The bytes sent to the server's port that its process has not read yet: still on their way from
// the clients' sockets, or waiting in the server's.
unsigned long BytesUnreadBy(std::uint16_t port)
{
    unsigned long unread = 0;
    for (const TcpSocket& socket : TcpSockets()) {
        unread += socket.LocalPort() == port    ? socket.receiveQueue
                  : socket.RemotePort() == port ? socket.sendQueue
                                                : 0;
    }
    return unread;
}

// A server run (--server) of the stand-in engine whose limits each test sets small.
class ClientBounds : public ::testing::Test
{
protected:
    void Start()
    {
        port_ = FreePort();
        program_ = std::make_unique<Program>(installation_, ServerWords(installation_, port_),
                                             Program::Engine::StandIn, std::vector<std::string>{}, false,
                                             openFiles_);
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
    // Sends `count` echo calls to the sessions in turn, each once the server has read the one
    // before: each waits its turn behind its session's running call or is refused with 503 at once.
    // Which did what shows in their answers: a refusal comes at once (TakeTheRefused), a waiting
    // call's answer only when its session ends (ExpectEnded).
    std::vector<std::unique_ptr<ClientConnection>>
    CallsInTurn(const char* from, const std::vector<Session>& sessions, int count)
    {
        std::vector<std::unique_ptr<ClientConnection>> calls;
        for (int i = 0; i < count; ++i) {
            calls.push_back(Call(from, sessions[static_cast<std::size_t>(i) % sessions.size()], "echo", "1"));
            // Read by the server: held open, or already answered.
            EXPECT_TRUE(Eventually(
                [&] { return calls.back()->ReadByServer() || calls.back()->StatusWithin(0ms) != 0; }, 20s))
                << "call " << i;
        }
        return calls;
    }
    // The status of the one call answered at once, taken out of the list (0 when none was). Which
    // call the server refuses is the one it lines up last: a call read before another may still be
    // lined up after it, when its thread runs later.
    static int TakeTheRefused(std::vector<std::unique_ptr<ClientConnection>>& calls)
    {
        auto answered = calls.end();
        Eventually(
            [&] {
                answered = std::find_if(calls.begin(), calls.end(),
                                        [](const auto& call) { return call->StatusWithin(0ms) != 0; });
                return answered != calls.end();
            },
            20s);
        if (answered == calls.end()) {
            return 0;
        }
        const int status = (*answered)->StatusWithin(0ms);
        calls.erase(answered);
        return status;
    }
    // Each call waited its turn until its session was killed, which it then answers with 400: it
    // was not refused, and the server did not hang.
    static void ExpectEnded(const std::vector<std::unique_ptr<ClientConnection>>& calls)
    {
        for (const auto& call : calls) {
            EXPECT_EQ(call->StatusWithin(20s), 400)
                << "a call that waited its turn was refused or never answered";
        }
    }
    // Waits until `count` of the session's engines run their long calls.
    bool EnginesRunningLongCalls(std::size_t count) const
    {
        return Eventually(
            [&] {
                const std::vector<pid_t> engines = Engines();
                return static_cast<std::size_t>(std::count_if(engines.begin(), engines.end(), Sleeping)) >=
                       count;
            },
            20s);
    }
    // The server reads the upload's body: what was sent is read, and so is one byte more (given),
    // which it reads only once the upload holds its slot and takes its body.
    static bool BodyBeingRead(ClientConnection& upload, const std::string& next = "t")
    {
        if (!Eventually([&] { return upload.ReadByServer(); }, 20s)) {
            return false;
        }
        upload.Send(next);
        return Eventually([&] { return upload.ReadByServer(); }, 20s);
    }
    std::vector<pid_t> Engines() const { return EngineChildren(program_->Pid()); }
    // Whether the server has closed its end of every connection its client closed: a request whose
    // client hung up has then left the line.
    bool HangUpSeen() const
    {
        return Eventually([&] { return HalfClosedSockets(port_) == 0; }, 20s);
    }
    // A call with a query of its own ("&SequenceNo=..", "&hndl=..").
    std::unique_ptr<ClientConnection> CallWith(const char* from, const Session& session,
                                               const std::string& extra, const std::string& function,
                                               const std::string& arguments)
    {
        return Send(from, "/zul/api?" + session.query + extra + "&func=" + function + "&args=" + arguments);
    }
    // A background call whose arguments come as a form body (an echo answers them back).
    int BackgroundEcho(const Session& session, const std::string& handle, std::size_t bytes,
                       const char* from = kThisClient)
    {
        const std::string body = "func=echo&args=" + std::string(bytes, 'e');
        ClientConnection call(port_, from,
                              Post("/zul/api?" + session.query + "&hndl=" + handle, body.size(),
                                   "application/x-www-form-urlencoded") +
                                  body);
        return call.StatusWithin(20s);
    }
    // One keep-alive poll that finds an answer waiting.
    std::unique_ptr<ClientConnection> Poll(const Session& session)
    {
        auto poll = Send(kThisClient, "/zul/ka?" + session.query + "&timer=60000");
        EXPECT_NE(poll->StatusWithin(20s), 0);
        return poll;
    }
    // Repeats the request while it is refused with 503; answers the first request that is not, once
    // it is answered (its status in `status`), or nullptr when every one sent within `limit` was.
    std::unique_ptr<ClientConnection>
    OnceNotRefused(const std::function<std::unique_ptr<ClientConnection>()>& send, int& status,
                   std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            auto request = send();
            status = request->StatusWithin(30s);
            if (status != 503) {
                return request;
            }
        }
        return nullptr;
    }
    static std::string Post(const std::string& target, unsigned long length, const std::string& type)
    {
        return "POST " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
               "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
    }
    // The head of an upload of a message file to the session, and its body's first part.
    static std::string UploadStart(const Session& session, unsigned long length,
                                   const std::string& verb = "upload")
    {
        return Post("/zul/" + verb + "?" + session.query, length, "multipart/form-data; boundary=b") +
               std::string(kFilePart);
    }
    // A whole small upload to the session, from that address.
    std::unique_ptr<ClientConnection> Upload(const char* from, const Session& session)
    {
        return std::make_unique<ClientConnection>(
            port_, from, UploadStart(session, kSmallUploadLength) + std::string(kSmallFile));
    }
    // A small upload to the session, from that address, that holds the address's upload slot (so
    // nothing sent after it takes the slot first): its body is read through its file's first byte, the
    // rest is sent by FinishUpload. Null when the server never read it.
    std::unique_ptr<ClientConnection> UploadInItsSlot(const char* from, const Session& session)
    {
        auto upload =
            std::make_unique<ClientConnection>(port_, from, UploadStart(session, kSmallUploadLength));
        if (!BodyBeingRead(*upload, std::string(kSmallFile.substr(0, 1)))) {
            return nullptr;
        }
        return upload;
    }
    static void FinishUpload(ClientConnection& upload) { upload.Send(std::string(kSmallFile.substr(1))); }
    // The same, or nullptr at once when the upload is refused for want of a slot (503).
    std::unique_ptr<ClientConnection> UploadInItsSlotOrRefused(const char* from, const Session& session)
    {
        auto upload =
            std::make_unique<ClientConnection>(port_, from, UploadStart(session, kSmallUploadLength));
        // Read whole, then the file's first byte too (read only once the upload holds its slot).
        for (const std::string& next : {std::string(), std::string(kSmallFile.substr(0, 1))}) {
            upload->Send(next);
            bool refused = false;
            EXPECT_TRUE(Eventually([&] {
                refused = upload->PeekedStatus() == 503;
                return refused || upload->ReadByServer();
            }));
            if (refused) {
                return nullptr;
            }
        }
        return upload;
    }
    // Whether the address's uploads are let in again, an upload to the session taken (status 200)
    // within `limit`: an upload gives its slot back once its body is whole.
    bool UploadsLetIn(const Session& session, std::chrono::milliseconds limit = 20s)
    {
        int status = 0;
        return OnceNotRefused([&] { return Upload(kThisClient, session); }, status, limit) != nullptr &&
               status == 200;
    }

    // An echo call that waits behind a long call the session is running: sent once the session's
    // engine runs the long call, and read by the server (false when either was never seen).
    bool EchoWaitingBehindTheRunningCall(const Session& busy, std::unique_ptr<ClientConnection>& echo)
    {
        if (!EnginesRunningLongCalls(1)) {
            return false;
        }
        echo = Call(kThisClient, busy, "echo", "1");
        return Eventually([&] { return echo->ReadByServer(); }, 20s);
    }

    // What addresses hold of the pools: their connections and their sessions.
    struct Held
    {
        std::vector<std::unique_ptr<ClientConnection>> connections;
        std::vector<std::pair<std::string, Session>> sessions;
    };
    // Two sessions of each address "<prefix>1", "<prefix>2", ..., each running a long call with
    // `waiting` calls waiting behind it; false when an engine never ran its long call.
    bool HoldSessions(const std::string& prefix, int addresses, int waiting, Held& held)
    {
        for (int a = 0; a < addresses; ++a) {
            const std::string from = prefix + std::to_string(a + 1);
            for (int s = 0; s < 2; ++s) {
                const Session session = CreateSession(from.c_str());
                held.sessions.emplace_back(from, session);
                held.connections.push_back(Call(from.c_str(), session, "sleep", "600000"));
                if (!EnginesRunningLongCalls(held.sessions.size())) {
                    return false;
                }
                for (int w = 0; w < waiting; ++w) {
                    held.connections.push_back(Call(from.c_str(), session, "echo", "1"));
                }
            }
        }
        return true;
    }
    // `each` requests that never end from each address "<prefix>1", "<prefix>2", ...
    void SendUnfinished(const std::string& prefix, int addresses, int each,
                        std::vector<std::unique_ptr<ClientConnection>>& into)
    {
        for (int a = 0; a < addresses; ++a) {
            const std::string from = prefix + std::to_string(a + 1);
            for (int r = 0; r < each; ++r) {
                into.push_back(
                    std::make_unique<ClientConnection>(port_, from.c_str(), "GET /small.txt HTTP/1.0\r\n"));
            }
        }
    }
    // Closes the held connections, then ends the sessions: the engines in their long calls end with
    // their sessions, not with the test.
    void EndHeld(Held& held)
    {
        held.connections.clear();
        for (const auto& [from, session] : held.sessions) {
            EXPECT_EQ(Send(from.c_str(), "/zul/killSession?" + session.query)->StatusWithin(20s), 200);
        }
    }

    // Calls numbered 2, 3, 4 of a new session, each with the body, wait for #1 (each from an address
    // of its own, "127.0.8.<number>", when asked): answers how much the front end's peak memory grew
    // once the server had read them all. #1 then lets them run, and each is answered.
    long ParkedBodiesGrowth(const std::string& type, const std::string& body, bool ownAddresses)
    {
        const Session session = CreateSession(kThisClient);
        const pid_t pid = program_->Pid();
        const long peakBefore = PeakResidentKiB(pid);
        std::vector<std::unique_ptr<ClientConnection>> parked;
        for (std::size_t n = 2; n < 2 + kParkedCalls; ++n) {
            const std::string from = ownAddresses ? "127.0.8." + std::to_string(n) : std::string(kThisClient);
            parked.push_back(std::make_unique<ClientConnection>(
                port_, from.c_str(),
                Post("/zul/api?" + session.query + "&func=echo&args=1&SequenceNo=" + std::to_string(n),
                     body.size(), type) +
                    body));
        }
        EXPECT_TRUE(Eventually([&] { return BytesUnreadBy(port_) == 0; }, 20s));
        const long grown = PeakResidentKiB(pid) - peakBefore;
        EXPECT_EQ(CallWith(kThisClient, session, "&SequenceNo=1", "echo", "1")->StatusWithin(20s), 200);
        for (const auto& call : parked) {
            EXPECT_EQ(call->StatusWithin(20s), 200);
        }
        return grown;
    }

    // A file too big for the socket buffers on both sides ("big.bin"), and a small one.
    void WriteFiles() const
    {
        std::ofstream(installation_.Root() / "big.bin", std::ios::binary) << std::string(kBigFileBytes, 'b');
        std::ofstream(installation_.Root() / "small.txt") << "small";
    }
    // Asks for the big file from that address and reads nothing of it: answers the connection once
    // the answer is on its way, or nullptr when the request was refused (503).
    std::unique_ptr<ClientConnection> UnreadAnswer(const char* from)
    {
        auto request = Send(from, "/big.bin");
        EXPECT_TRUE(Eventually([&] { return request->BytesWaiting() > 0; }));
        const int status = request->PeekedStatus();
        if (status == 503) {
            return nullptr;
        }
        EXPECT_EQ(status, 200);
        return request;
    }
    // A partial body of that length from that address, whose memory the server holds while the
    // rest does not come: answers it once the address has no room left for another answer (a page
    // it asks for is refused), or nullptr when the body itself was refused (503).
    std::unique_ptr<ClientConnection> HeldBody(const char* from, unsigned long length)
    {
        auto held = std::make_unique<ClientConnection>(port_, from, Post("/zul/api", length, "text/plain"));
        held->Send(std::string(length - 1024, 'a'));
        bool refused = false;
        EXPECT_TRUE(Eventually(
            [&] {
                refused = held->PeekedStatus() == 503;
                return refused || Send(from, "/small.txt")->StatusWithin(5s) == 503;
            },
            20s));
        return refused ? nullptr : std::move(held);
    }
    // The same, sent again when the first address's body was refused: a page asked for while its
    // memory grows may take the room it needs last (the second address's may well be refused).
    std::unique_ptr<ClientConnection> HeldBodyOfFirst(const char* from, unsigned long length)
    {
        std::unique_ptr<ClientConnection> body = HeldBody(from, length);
        for (int attempt = 0; attempt < 2 && body == nullptr && from == kThisClient; ++attempt) {
            body = HeldBody(from, length);
        }
        return body;
    }
    // The list the stand-in engine answers after appending the value ("" when never answered).
    std::string Appended(const char* from, const Session& session, const std::string& value)
    {
        int status = 0;
        auto call =
            OnceNotRefused([&] { return Call(from, session, "append", "%22" + value + "%22"); }, status);
        return call != nullptr && call->StatusWithin(20s) == 200 ? call->Body() : std::string();
    }

    static constexpr std::size_t kBigFileBytes = 32UL << 20; // more than the socket buffers hold
    static constexpr std::size_t kParkedCalls = 3;           // of ParkedBodiesGrowth
    // A multipart body's file part, up to the file, and what follows it in a small upload.
    static constexpr std::string_view kFilePart =
        "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.tlx\"\r\n\r\n";
    static constexpr std::string_view kSmallFile = "text\r\n--b--\r\n";
    static constexpr unsigned long kSmallUploadLength = kFilePart.size() + kSmallFile.size();

    Installation installation_;
    std::string openFiles_; // the program's open-file limits, "soft:hard" ("": the test's)
    std::unique_ptr<Program> program_;
    std::uint16_t port_ = 0;
};

TEST_F(ClientBounds, CallsBeyondTheQueueAnswer503AndKillSessionIsNotQueued)
{
    installation_.SetConfigNumber(ConfigKeys::MaxQueuedCalls, 2);
    Start();
    const Session session = CreateSession(kThisClient);
    const auto running = Call(kThisClient, session, "sleep", "60000");
    ASSERT_TRUE(EnginesRunningLongCalls(1));
    // Of three calls, two wait their turn and one is refused.
    std::vector<std::unique_ptr<ClientConnection>> waiting = CallsInTurn(kThisClient, {session}, 3);
    EXPECT_EQ(TakeTheRefused(waiting), 503);

    // Another browser is served meanwhile, and the session's own killSession answers at once.
    const Session other = CreateSession(kOtherClient);
    EXPECT_EQ(Call(kOtherClient, other, "echo", "1")->StatusWithin(20s), 200);
    EXPECT_EQ(Send(kThisClient, "/zul/killSession?" + session.query)->StatusWithin(20s), 200);
    // What waited for the session ends with it.
    ExpectEnded(waiting);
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
    ASSERT_TRUE(EnginesRunningLongCalls(2));
    // Two sessions' calls together: of four, three wait and one is refused, and so is a parked poll.
    std::vector<std::unique_ptr<ClientConnection>> waiting = CallsInTurn(kThisClient, mine, 4);
    EXPECT_EQ(TakeTheRefused(waiting), 503);
    EXPECT_EQ(Send(kThisClient, "/zul/ka?" + mine[0].query + "&timer=60000&limit=1")->StatusWithin(5s), 503);

    // Another address's calls still wait their turn.
    const Session other = CreateSession(kOtherClient);
    const auto otherRunning = Call(kOtherClient, other, "sleep", "60000");
    ASSERT_TRUE(EnginesRunningLongCalls(3));
    const std::vector<std::unique_ptr<ClientConnection>> otherWaiting = CallsInTurn(kOtherClient, {other}, 2);
    // Their engines end now, not when their long calls would.
    for (const Session& session : mine) {
        EXPECT_EQ(Send(kThisClient, "/zul/killSession?" + session.query)->StatusWithin(20s), 200);
    }
    EXPECT_EQ(Send(kOtherClient, "/zul/killSession?" + other.query)->StatusWithin(20s), 200);
    ExpectEnded(waiting);
    ExpectEnded(otherWaiting);
    for (const auto& call : running) {
        EXPECT_NE(call->StatusWithin(20s), 0);
    }
}

TEST_F(ClientBounds, KeepAlivePollsEndWithTheirConnectionAndTheSessionIsReaped)
{
    // Long enough that the polls are still parked when their client goes away on a busy machine,
    // short enough that the idle session is reaped within the test.
    installation_.SetConfigNumber(ConfigKeys::MaxKeepAlivePeriod, 20);
    Start();
    const Session session = CreateSession(kThisClient);
    ASSERT_EQ(Engines().size(), 1U);
    const pid_t engine = Engines().front();
    {
        std::vector<std::unique_ptr<ClientConnection>> polls;
        for (int i = 0; i < 4; ++i) {
            polls.push_back(Send(kThisClient, "/zul/ka?" + session.query + "&timer=4294967295&limit=4"));
            EXPECT_TRUE(Eventually([&] { return polls.back()->ReadByServer(); }, 20s)); // parked
        }
    } // the client goes away
    EXPECT_TRUE(Eventually([&] { return HalfClosedSockets(port_) == 0; }, 10s))
        << HalfClosedSockets(port_) << " connections left half-closed";
    // The session is reaped as an idle one whatever period its polls asked for.
    EXPECT_TRUE(Eventually([&] { return !ProcessExists(engine); }, 60s));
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
    // A session that ends makes room; the last place of the pool goes to an address that holds none.
    EXPECT_EQ(Send(kThisClient, "/zul/killSession?" + first.query)->StatusWithin(20s), 200);
    CreateSession(kOtherClient, &status);
    EXPECT_EQ(status, 503);
    CreateSession("127.0.0.3");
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
    // Two such bodies, and the block of an answer beside one, fit outside the kept sixteenth.
    const unsigned long length = 1850UL * 1024;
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
    const Session mine = CreateSession(kThisClient);
    const Session theirs = CreateSession(kOtherClient);
    ClientConnection stalled(port_, kThisClient, UploadStart(mine, 64UL << 20));
    ASSERT_TRUE(BodyBeingRead(stalled));
    // The address's second upload at once is refused before its body is read, however its verb is
    // spelt for the router; another's is taken.
    for (const char* verb : {"upload", "upload%20", "upload%09", "%75pload", "upload%20%20"}) {
        SCOPED_TRACE(verb);
        EXPECT_EQ(ClientConnection(port_, kThisClient, UploadStart(mine, 64UL << 20, verb)).StatusWithin(5s),
                  503);
    }
    ClientConnection other(port_, kOtherClient, UploadStart(theirs, 64UL << 20));
    EXPECT_TRUE(BodyBeingRead(other));
}

TEST_F(ClientBounds, AnUploadHoldsItsSlotNoLongerThanTheUploadTime)
{
    installation_.SetConfigNumber(ConfigKeys::MaxUploads, 2); // one for an address
    installation_.SetConfigNumber(ConfigKeys::MaxUploadTime, 3);
    Start();
    const Session session = CreateSession(kThisClient);
    ClientConnection trickle(port_, kThisClient, UploadStart(session, 64UL << 20));
    // Ten times the body rate, never done: only the bound on its time ends it.
    const std::string block(32UL * 1024, 'a');
    const auto end = std::chrono::steady_clock::now() + 30s;
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() < end) {
        trickle.Send(block);
        closed = trickle.ClosedWithin(50ms);
    }
    EXPECT_TRUE(closed) << "an upload that keeps arriving held its slot without end";
    EXPECT_TRUE(UploadsLetIn(session, 10s));
}

TEST_F(ClientBounds, AnUploadToASessionThatEndsIsDroppedAtOnceAndFreesItsSlot)
{
    installation_.SetConfigNumber(ConfigKeys::MaxUploads, 2); // one for an address
    Start();
    const Session ending = CreateSession(kThisClient);
    const Session other = CreateSession(kThisClient);
    ClientConnection upload(port_, kThisClient, UploadStart(ending, 64UL << 20));
    ASSERT_TRUE(BodyBeingRead(upload));
    EXPECT_EQ(Send(kThisClient, "/zul/killSession?" + ending.query)->StatusWithin(20s), 200);
    // Closed long before the request time (30 s) would close a body that stopped arriving.
    EXPECT_TRUE(upload.ClosedWithin(10s));
    EXPECT_TRUE(UploadsLetIn(other, 5s));
    // An upload to a session that is gone is answered before its body is read.
    EXPECT_EQ(ClientConnection(port_, kThisClient, UploadStart(ending, 64UL << 20)).StatusWithin(5s), 404);
}

TEST_F(ClientBounds, OneAddressFloodingIdleRequestsClosesOnlyItsOwn)
{
    // Room for the flood on each side.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &files);
    installation_.SetConfigNumber(ConfigKeys::MaxWaitingPerClient, 8);
    Start();
    const Session session = CreateSession(kOtherClient);
    const auto upload = UploadInItsSlot(kOtherClient, session);
    ASSERT_NE(upload, nullptr);
    // More requests that never end than the server receives at once in all.
    std::vector<std::unique_ptr<ClientConnection>> flood;
    for (int i = 0; i < 760; ++i) {
        flood.push_back(std::make_unique<ClientConnection>(port_, kThisClient, "GET /zul/ka?x HTTP/1.1\r\n"));
    }
    // The flood makes room among its own: once all but the address's share of it are closed, the
    // server has seen the whole of it.
    long open = 0;
    EXPECT_TRUE(Eventually(
        [&] {
            open = std::count_if(flood.begin(), flood.end(),
                                 [](const auto& request) { return !request->ClosedWithin(5ms); });
            return open <= 8;
        },
        20s))
        << open << " of the flood open";
    // The other address's upload was left alone.
    FinishUpload(*upload);
    EXPECT_EQ(upload->StatusWithin(20s), 200);
}

// The HTTP library's connections hold every connection the pools let addresses hold: addresses
// that hold their shares of calls running, calls waiting and requests still arriving (more than a
// thousand connections in all) leave a connection for another browser's page, which is answered
// while they all still hold theirs. The program starts with the customary soft limit of 1,024
// descriptors, which it raises to hold them.
TEST_F(ClientBounds, AddressesHoldingTheirSharesLeaveAConnectionForAnother)
{
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &files);
    openFiles_ = "1024:";
    installation_.SetConfigNumber(ConfigKeys::RequestTimeout, 300); // nothing ends on its own
    WriteFiles();
    Start();
    // Eight addresses, each with two sessions running a long call and its 32 waiting places
    // taken by calls behind them; twenty-four addresses, each with 31 requests that never end.
    Held held;
    ASSERT_TRUE(HoldSessions("127.0.2.", 8, 16, held));
    SendUnfinished("127.0.3.", 24, 31, held.connections);
    ASSERT_GT(held.connections.size(), 1000U);
    // Each is taken and read by the server: no byte sent to it waits unread.
    EXPECT_TRUE(Eventually([&] { return BytesUnreadBy(port_) == 0; }, 60s))
        << BytesUnreadBy(port_) << " bytes of the held connections not read by the server";
    const auto page = Send("127.0.4.1", "/small.txt");
    EXPECT_EQ(page->StatusWithin(30s), 200) << "another browser's page waited for a held connection to end";
    EXPECT_EQ(std::count_if(held.connections.begin(), held.connections.end(),
                            [](const auto& one) { return one->ClosedWithin(0ms); }),
              0);
    EndHeld(held);
}

// Where the open-file limit is lower than the pools need, the requests still arriving give way:
// addresses holding their shares of every pool (all but the room kept for others: sessions, each
// running a call with calls waiting behind it, the answers owed, an upload's slot) and more
// addresses sending requests that never end than the program may hold descriptors leave a
// connection for one more address's page, and the program serves on.
TEST_F(ClientBounds, ALimitBelowWhatThePoolsNeedLeavesAConnectionForAnother)
{
    openFiles_ = "160:160";
    installation_.SetConfigNumber(ConfigKeys::RequestTimeout, 300); // nothing ends on its own
    installation_.SetConfigNumber(ConfigKeys::MaxSessions, 5);
    installation_.SetConfigNumber(ConfigKeys::MaxSessionsPerClient, 2);
    installation_.SetConfigNumber(ConfigKeys::MaxWaiting, 9);
    installation_.SetConfigNumber(ConfigKeys::MaxAnswers, 8);
    installation_.SetConfigNumber(ConfigKeys::MaxWaitingPerClient, 4);
    WriteFiles();
    Start();
    // 64 of its own, 5 engine links, 8 answers' and 2 uploads' files leave 81 descriptors: the
    // small pools keep their bounds, and of 80 connections 60 may be receiving.
    EXPECT_NE(installation_.Log().find("The open-file limit of 160 is lower than the 893 descriptors the "
                                       "pools need: they are cut to 5 sessions, 9 waiting places, 8 answers "
                                       "owed, 2 uploads; 60 connections may be receiving their request"),
              std::string::npos)
        << installation_.Log();
    // Two addresses hold every pool but its kept room: the sessions (4 of 5), the waiting places
    // (8 of 9: two behind a call running in each session), the answers owed (7 of 8: the running
    // calls and three answers their clients do not read) and the upload slots (1 of 2); one call
    // more of theirs is refused.
    Held held;
    ASSERT_TRUE(HoldSessions("127.0.5.", 2, 2, held));
    ASSERT_TRUE(Eventually([&] { return BytesUnreadBy(port_) == 0; }, 20s));
    for (const char* from : {"127.0.5.1", "127.0.5.1", "127.0.5.2"}) {
        // Refused while a call that was let in has not yet stepped aside to wait its turn.
        ASSERT_TRUE(Eventually(
            [&] {
                auto unread = UnreadAnswer(from);
                return unread != nullptr && held.connections.emplace_back(std::move(unread)) != nullptr;
            },
            20s))
            << from;
    }
    const auto& [uploader, session] = held.sessions.back();
    held.connections.push_back(UploadInItsSlot(uploader.c_str(), session));
    ASSERT_NE(held.connections.back(), nullptr);
    EXPECT_EQ(Call(uploader.c_str(), session, "echo", "1")->StatusWithin(20s), 503);
    // Forty addresses, each with its share of 4 requests that never end.
    std::vector<std::unique_ptr<ClientConnection>> arriving;
    SendUnfinished("127.0.6.", 40, 4, arriving);
    // Each is taken and read by the server, or closed to make room for a later one.
    EXPECT_TRUE(Eventually([&] { return BytesUnreadBy(port_) == 0; }, 60s))
        << BytesUnreadBy(port_) << " bytes of the arriving requests not read by the server";
    EXPECT_EQ(Send("127.0.7.1", "/small.txt")->StatusWithin(30s), 200)
        << "another browser's page waited for a held connection to end";
    EXPECT_EQ(std::count_if(held.connections.begin(), held.connections.end(),
                            [](const auto& one) { return one->ClosedWithin(0ms); }),
              0);
    EXPECT_LE(std::count_if(arriving.begin(), arriving.end(),
                            [](const auto& one) { return !one->ClosedWithin(0ms); }),
              60);
    EndHeld(held);
}

// With the default pools and a short open-file limit, a few addresses holding their shares of
// sessions, each with every numbered call it may park waiting for an earlier one, leave another
// browser the descriptors for its page, and its new session is answered (made, or refused
// when they hold every session).
TEST_F(ClientBounds, PoolsCutToAShortLimitLeaveDescriptorsForAnother)
{
    openFiles_ = "200:200";
    installation_.SetConfigNumber(ConfigKeys::RequestTimeout, 300); // nothing ends on its own
    installation_.SetConfigNumber(ConfigKeys::SequencerWait, 300);  // nor any parked call
    WriteFiles();
    Start();
    EXPECT_NE(installation_.Log().find("The open-file limit of 200 is lower than the 2009 descriptors the "
                                       "pools need: they are cut to 26 sessions, 26 waiting places, 26 "
                                       "answers owed, 2 uploads; 26 connections may be receiving"),
              std::string::npos)
        << installation_.Log();
    // Each call is parked (read by the server) or refused; one neither means the server could not
    // take its connection.
    Held held;
    bool taken = true;
    for (int a = 1; a <= 6 && taken; ++a) {
        const std::string from = "127.0.2." + std::to_string(a);
        for (int s = 0; s < 2 && taken; ++s) {
            int status = 0;
            const Session session = CreateSession(from.c_str(), &status);
            if (status != 200) {
                break;
            }
            held.sessions.emplace_back(from, session);
            for (int n = 2; n < 20; ++n) {
                auto call = CallWith(from.c_str(), session, "&SequenceNo=" + std::to_string(n), "echo", "1");
                bool refused = false;
                taken = Eventually(
                    [&] {
                        refused = call->PeekedStatus() == 503;
                        return refused || call->ReadByServer();
                    },
                    10s);
                if (!taken || refused) {
                    break;
                }
                held.connections.push_back(std::move(call));
            }
        }
    }
    EXPECT_TRUE(taken) << "a parked call's connection was never taken, " << held.connections.size()
                       << " parked";
    EXPECT_EQ(Send("127.0.4.1", "/small.txt")->StatusWithin(10s), 200)
        << "another browser's page waited for descriptors";
    int status = 0;
    const Session newcomer = CreateSession("127.0.4.1", &status);
    EXPECT_TRUE(status == 200 || status == 503) << status;
    if (status == 200) {
        held.sessions.emplace_back("127.0.4.1", newcomer);
    }
    EndHeld(held);
}

TEST_F(ClientBounds, KillSessionDuringALongCallEndsTheEngineAtOnce)
{
    Start();
    const Session session = CreateSession(kThisClient);
    ASSERT_EQ(Engines().size(), 1U);
    const pid_t engine = Engines().front();
    const auto running = Call(kThisClient, session, "sleep", "60000");
    ASSERT_TRUE(EnginesRunningLongCalls(1));
    EXPECT_EQ(Send(kThisClient, "/zul/killSession?" + session.query)->StatusWithin(20s), 200);
    EXPECT_TRUE(Eventually([&] { return !ProcessExists(engine); }, 10s));
    EXPECT_NE(running->StatusWithin(20s), 0);
}

TEST_F(ClientBounds, BackgroundAnswersAreBoundedPerSessionAndCountInTheClientsMemory)
{
    installation_.SetConfigNumber(ConfigKeys::MaxQueuedAnswers, 2);
    installation_.SetConfigNumber(ConfigKeys::MaxQueuedAnswerMemory, 1);
    installation_.SetConfigNumber(ConfigKeys::MaxBodyMemory, 4);
    Start();
    const Session session = CreateSession(kThisClient);

    // By count: a third background call finds two answers uncollected; a poll makes room.
    EXPECT_EQ(BackgroundEcho(session, "h1", 10), 200);
    EXPECT_EQ(BackgroundEcho(session, "h2", 10), 200);
    EXPECT_EQ(BackgroundEcho(session, "h3", 10), 503);
    EXPECT_EQ(Poll(session)->Header("Zul-Handle"), "h1");
    EXPECT_EQ(Poll(session)->Header("Zul-Handle"), "h2");

    // By bytes: an answer that would take the queue over its MiB is not kept, and the browser
    // learns under its handle that the call ended (a failure: it has run, and is not to be sent
    // again).
    // A running call holds its arguments and its answer in the address's share (2 MiB): h5's body
    // fits beside h4's two copies, whenever h4 ends.
    EXPECT_EQ(BackgroundEcho(session, "h4", 600UL * 1024), 200);
    EXPECT_EQ(BackgroundEcho(session, "h5", 600UL * 1024), 200);
    // The answer kept counts in the address's half of the body memory (2 MiB): a body of 1.5 MiB
    // no longer fits beside it.
    EXPECT_EQ(
        ClientConnection(port_, kThisClient, Post("/zul/api", 1536UL * 1024, "text/plain")).StatusWithin(5s),
        503);
    // Once h5 has ended (a next call waits for it), two answers wait: no room for another.
    EXPECT_EQ(BackgroundEcho(session, "h6", 10), 503);
    const auto kept = Poll(session);
    EXPECT_EQ(kept->Header("Zul-Handle"), "h4");
    EXPECT_GT(kept->ReceivedBytes(), 600UL * 1024);
    const auto dropped = Poll(session);
    EXPECT_EQ(dropped->StatusWithin(1s), 500);
    EXPECT_EQ(dropped->Header("Zul-Handle"), "h5");
}

TEST_F(ClientBounds, AnAnswerTheClientDoesNotReadIsDroppedAfterTheRequestTimeAndHoldsOnlyItsShare)
{
    installation_.SetConfigNumber(ConfigKeys::RequestTimeout, 5);
    installation_.SetConfigNumber(ConfigKeys::MaxWaitingPerClient, 2);
    constexpr std::size_t kFileBytes = 32UL << 20; // more than the socket buffers on both sides hold
    {
        std::ofstream big(installation_.Root() / "big.bin", std::ios::binary);
        big << std::string(kFileBytes, 'b');
        std::ofstream(installation_.Root() / "small.txt") << "small";
    }
    Start();
    const long peakBefore = PeakResidentKiB(program_->Pid());
    // Two clients of one address ask for the big file and read nothing.
    std::vector<std::unique_ptr<ClientConnection>> unread;
    for (int i = 0; i < 2; ++i) {
        unread.push_back(Send(kThisClient, "/big.bin"));
    }
    // Both answers are on their way, their requests read, before the address asks again: a
    // request still arriving counts among the address's connections receiving, whose share (the
    // same two) a third would take from the oldest.
    for (const auto& connection : unread) {
        ASSERT_TRUE(Eventually([&] { return connection->BytesWaiting() > 0; }));
    }
    // While their answers wait, the address has no room for a third; another address has.
    EXPECT_TRUE(Eventually([&] { return Send(kThisClient, "/small.txt")->StatusWithin(5s) == 503; }, 10s));
    EXPECT_EQ(Send(kOtherClient, "/small.txt")->StatusWithin(5s), 200);
    // The file goes out from the disk: the front end never held two copies of it, let alone the
    // several each answer once took (the margin is for the connection threads' stacks).
    EXPECT_LT(PeakResidentKiB(program_->Pid()) - peakBefore, static_cast<long>(kFileBytes / 1024));
    // The answers that do not drain are dropped within the request time, and their room is free.
    EXPECT_TRUE(Eventually([&] { return Send(kThisClient, "/small.txt")->StatusWithin(5s) == 200; }, 20s));
    // The room of one was freed by its drop; the other may still be waiting when the test starts
    // reading it, and an answer that drains is served whole, as it should be.
    std::size_t whole = 0;
    for (const auto& connection : unread) {
        EXPECT_TRUE(connection->ClosedWithin(20s));
        whole += connection->ReceivedBytes() >= kFileBytes ? 1 : 0;
    }
    EXPECT_LT(whole, unread.size()) << "no answer was dropped";
    // A client that reads gets the whole file.
    const auto read = Send(kThisClient, "/big.bin");
    EXPECT_EQ(read->StatusWithin(30s), 200);
    EXPECT_GT(read->ReceivedBytes(), kFileBytes);
}

TEST_F(ClientBounds, AnUploadWaitingForItsBusySessionHoldsNoUploadSlot)
{
    installation_.SetConfigNumber(ConfigKeys::MaxUploads, 2); // one for an address
    Start();
    const Session busy = CreateSession(kThisClient);
    const Session idle = CreateSession(kThisClient);
    const auto running = Call(kThisClient, busy, "sleep", "60000");
    std::unique_ptr<ClientConnection> echo;
    ASSERT_TRUE(EchoWaitingBehindTheRunningCall(busy, echo));
    const auto waiting = UploadInItsSlot(kThisClient, busy);
    ASSERT_NE(waiting, nullptr);
    FinishUpload(*waiting);
    // Once received whole it waits for its session, and the address's next upload is taken.
    EXPECT_TRUE(UploadsLetIn(idle));
    EXPECT_EQ(Send(kThisClient, "/zul/killSession?" + busy.query)->StatusWithin(20s), 200);
    EXPECT_EQ(waiting->StatusWithin(20s), 400); // it waited, and was not refused
}

// What waited for its turn when the session was killed answers as a waiting call does: the session
// is gone, which is no fault of the server's.
TEST_F(ClientBounds, RequestsWaitingForAKilledSessionAnswerThatItEnded)
{
    installation_.SetConfigNumber(ConfigKeys::MaxUploads, 2); // one for an address
    Start();
    const Session busy = CreateSession(kThisClient);
    const Session idle = CreateSession(kThisClient);
    const auto running = Call(kThisClient, busy, "sleep", "60000");
    std::unique_ptr<ClientConnection> echo;
    ASSERT_TRUE(EchoWaitingBehindTheRunningCall(busy, echo));
    const auto download = Send(kThisClient, "/zul/download?" + busy.query);
    EXPECT_TRUE(Eventually([&] { return download->ReadByServer(); }, 20s));
    // An upload still arriving when its session ends is dropped; this one waits with its body whole.
    const auto upload = UploadInItsSlot(kThisClient, busy);
    ASSERT_NE(upload, nullptr);
    FinishUpload(*upload);
    EXPECT_TRUE(UploadsLetIn(idle));
    EXPECT_EQ(Send(kThisClient, "/zul/killSession?" + busy.query)->StatusWithin(20s), 200);
    EXPECT_EQ(echo->StatusWithin(20s), 400);
    EXPECT_EQ(download->StatusWithin(20s), 400);
    EXPECT_EQ(upload->StatusWithin(20s), 400);
}

TEST_F(ClientBounds, ACallWhoseClientHangsUpLeavesTheLineWithoutRunning)
{
    installation_.SetConfigNumber(ConfigKeys::MaxQueuedCalls, 2);
    Start();
    // Numbered calls parked until their numbers are due.
    const Session numbered = CreateSession(kThisClient);
    EXPECT_EQ(CallWith(kThisClient, numbered, "&SequenceNo=1", "append", "%22a%22")->StatusWithin(20s), 200);
    auto parked = CallWith(kThisClient, numbered, "&SequenceNo=3", "append", "%22c%22");
    EXPECT_TRUE(Eventually([&] { return parked->ReadByServer(); }, 20s));
    auto fifth = CallWith(kThisClient, numbered, "&SequenceNo=5", "append", "%22e%22");
    EXPECT_TRUE(Eventually([&] { return fifth->ReadByServer(); }, 20s));
    EXPECT_EQ(CallWith(kThisClient, numbered, "&SequenceNo=6", "append", "%22f%22")->StatusWithin(5s), 503);
    parked->Close();
    EXPECT_TRUE(HangUpSeen());
    int status = 0;
    auto second = OnceNotRefused(
        [&] { return CallWith(kThisClient, numbered, "&SequenceNo=2", "append", "%22b%22"); }, status);
    ASSERT_NE(second, nullptr) << "the parked call's place was never given back";
    EXPECT_EQ(second->StatusWithin(20s), 200);
    // The dropped number counts as done: the next ones run at once, and "c" never ran.
    const Answer fourth = Get(port_, "/zul/api?" + numbered.query + "&SequenceNo=4&func=append&args=%22d%22");
    EXPECT_EQ(fourth.status, 200);
    EXPECT_EQ(fourth.body, R"(["a","b","d"])");
    EXPECT_EQ(fifth->StatusWithin(20s), 200);

    // A call waiting for the session's running call.
    const Session busy = CreateSession(kThisClient);
    const auto running = Call(kThisClient, busy, "sleep", "8000");
    std::unique_ptr<ClientConnection> echo;
    ASSERT_TRUE(EchoWaitingBehindTheRunningCall(busy, echo));
    auto waiting = Call(kThisClient, busy, "append", "%22x%22");
    EXPECT_TRUE(Eventually([&] { return waiting->ReadByServer(); }, 20s));
    EXPECT_EQ(Call(kThisClient, busy, "append", "%22z%22")->StatusWithin(5s), 503);
    waiting->Close();
    EXPECT_TRUE(HangUpSeen());
    auto next = OnceNotRefused([&] { return Call(kThisClient, busy, "append", "%22y%22"); }, status);
    ASSERT_NE(next, nullptr) << "the waiting call's place was never given back";
    EXPECT_EQ(next->StatusWithin(30s), 200);
    EXPECT_EQ(running->StatusWithin(30s), 200);
    EXPECT_EQ(Get(port_, "/zul/api?" + busy.query + "&func=append&args=%22w%22").body, R"(["y","w"])");
}

// A call is let in before it runs, or refused with nothing of it run: with its client's room taken
// (the places of its answers by answers it does not read, or its memory by a body that does not
// end), a call answers 503 and did not run, an upload answers 503 and its file is not the
// document, and a keep-alive poll answers 503 and leaves the background answer it would have
// taken for the next poll.
TEST_F(ClientBounds, ACallRefusedForWantOfRoomDidNotRunAndARefusedPollLeavesItsAnswer)
{
    installation_.SetConfigNumber(ConfigKeys::MaxWaitingPerClient, 2);
    installation_.SetConfigNumber(ConfigKeys::MaxBodyMemory, 4);
    WriteFiles();
    Start();
    using Holding = std::vector<std::unique_ptr<ClientConnection>>;
    struct Case
    {
        const char* room;
        const char* from;
        std::function<Holding(const char*)> take;
    };
    const std::vector<Case> cases{
        {"the places of its answers", "127.0.0.1",
         [&](const char* from) {
             Holding held;
             held.push_back(UnreadAnswer(from));
             held.push_back(UnreadAnswer(from));
             return held;
         }},
        {"its memory", "127.0.0.3",
         [&](const char* from) {
             // The address's share (half the cap) less the background answer it keeps (10 bytes).
             // A page asked for while the body's memory grows may take the room it needs last: then
             // the body is refused, and sent again.
             std::unique_ptr<ClientConnection> body;
             for (int attempt = 0; attempt < 3 && body == nullptr; ++attempt) {
                 body = HeldBody(from, (2UL << 20) - 10);
             }
             Holding held;
             held.push_back(std::move(body));
             return held;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        const Session session = CreateSession(c.from);
        EXPECT_EQ(BackgroundEcho(session, "h1", 10, c.from), 200);
        const std::string first = "first\r\n--b--\r\n";
        EXPECT_EQ(
            ClientConnection(port_, c.from, UploadStart(session, kFilePart.size() + first.size()) + first)
                .StatusWithin(20s),
            200);
        Holding held = c.take(c.from);
        ASSERT_TRUE(std::all_of(held.begin(), held.end(), [](const auto& one) { return one != nullptr; }));
        EXPECT_EQ(Call(c.from, session, "append", "%22x%22")->StatusWithin(20s), 503);
        EXPECT_EQ(Upload(c.from, session)->StatusWithin(20s), 503);
        EXPECT_EQ(Send(c.from, "/zul/ka?" + session.query + "&timer=60000")->StatusWithin(20s), 503);
        held.clear(); // the room is free again
        EXPECT_EQ(Appended(c.from, session, "y"), R"(["y"])") << "a call answered 503 ran";
        int downloaded = 0;
        const auto download =
            OnceNotRefused([&] { return Send(c.from, "/zul/download?" + session.query); }, downloaded);
        ASSERT_NE(download, nullptr);
        EXPECT_EQ(download->Body(), "first") << "an upload answered 503 was handed to its session";
        int status = 0;
        const auto poll =
            OnceNotRefused([&] { return Send(c.from, "/zul/ka?" + session.query + "&timer=60000"); }, status);
        ASSERT_NE(poll, nullptr);
        EXPECT_EQ(poll->StatusWithin(20s), 200) << "the answer the refused poll would have taken is lost";
        EXPECT_EQ(poll->Header("Zul-Handle"), "h1");
    }
}

// A request that waited its turn takes its answer's place back before it runs: a numbered call
// whose number comes due, or a parked poll that an answer wakes, while its client's places are
// taken answers 503, the call without running and the poll leaving the answer for the next poll.
TEST_F(ClientBounds, ARequestWhoseTurnComesWithoutRoomIsRefusedBeforeItRuns)
{
    installation_.SetConfigNumber(ConfigKeys::MaxWaitingPerClient, 2);
    WriteFiles();
    Start();
    const Session session = CreateSession(kThisClient);
    const auto numbered = CallWith(kThisClient, session, "&SequenceNo=2", "append", "%222%22");
    const auto poll = Send(kThisClient, "/zul/ka?" + session.query + "&timer=60000");
    ASSERT_TRUE(Eventually([&] { return numbered->ReadByServer() && poll->ReadByServer(); }, 20s));
    // Once both have parked, giving their answers' places back, two answers the client does not
    // read take those places (one refused while a place is still held is sent again).
    std::vector<std::unique_ptr<ClientConnection>> unread;
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<ClientConnection> answer;
        ASSERT_TRUE(Eventually([&] { return (answer = UnreadAnswer(kThisClient)) != nullptr; }, 20s));
        unread.push_back(std::move(answer));
    }
    ASSERT_EQ(numbered->StatusWithin(0ms), 0) << "the call did not wait for its number";
    ASSERT_EQ(poll->StatusWithin(0ms), 0) << "the poll did not park";
    // Their turns come through another address: the call before, and a background answer.
    EXPECT_EQ(CallWith(kOtherClient, session, "&SequenceNo=1", "append", "%221%22")->StatusWithin(20s), 200);
    EXPECT_EQ(numbered->StatusWithin(20s), 503);
    EXPECT_EQ(BackgroundEcho(session, "h1", 10, kOtherClient), 200);
    EXPECT_EQ(poll->StatusWithin(20s), 503);
    unread.clear();
    // The refused call's number is still due, and runs when sent again.
    int status = 0;
    const auto again = OnceNotRefused(
        [&] { return CallWith(kThisClient, session, "&SequenceNo=2", "append", "%222%22"); }, status);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->StatusWithin(20s), 200);
    EXPECT_EQ(again->Body(), R"(["1","2"])");
    const auto next = OnceNotRefused(
        [&] { return Send(kThisClient, "/zul/ka?" + session.query + "&timer=60000"); }, status);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->StatusWithin(20s), 200);
    EXPECT_EQ(next->Header("Zul-Handle"), "h1");
}

// Every pool the clients share keeps room that the addresses holding their shares cannot take: two
// addresses that take all they can of the sessions, the answers' places, the waiting places, the
// memory or the upload slots leave a third address its session, its page, its call or its upload;
// a pool too small for a sixteenth of it to make a place (four upload slots, a memory of 1 MiB,
// where a sixteenth is one request's first block but an eighth of that is less) keeps one all the
// same.
TEST_F(ClientBounds, APoolTwoAddressesFillKeepsRoomForAThird)
{
    WriteFiles();
    std::vector<std::unique_ptr<ClientConnection>> held;
    // Repeats takeOne until it is refused (at most 32 times).
    const auto takeAll = [](const std::function<bool()>& takeOne) {
        for (int i = 0; i < 32 && takeOne(); ++i) {
        }
    };
    const auto page = [&](const char* from) { return Send(from, "/small.txt")->StatusWithin(20s) == 200; };
    const auto newSession = [&](const char* from) {
        int status = 0;
        CreateSession(from, &status);
        return status == 200;
    };
    // A keep-alive poll that parks (no answer at once), in one of the address's sessions.
    const auto parkPoll = [&](const char* from, const Session& session) {
        auto poll = Send(from, "/zul/ka?" + session.query + "&timer=60000&limit=4");
        if (poll->StatusWithin(2s) != 0) {
            return std::unique_ptr<ClientConnection>();
        }
        return poll;
    };
    struct Case
    {
        const char* pool;
        std::vector<std::pair<const TealConfig::ConfigKey*, int>> settings;
        std::function<void(const char*)> fill;
        std::function<bool(const char*)> served;
    };
    const std::vector<Case> cases{
        {"sessions",
         {{&ConfigKeys::MaxSessions, 16}, {&ConfigKeys::MaxSessionsPerClient, 8}},
         [&](const char* from) { takeAll([&] { return newSession(from); }); },
         newSession},
        {"answers' places",
         {{&ConfigKeys::MaxAnswers, 16}, {&ConfigKeys::MaxWaitingPerClient, 8}},
         [&](const char* from) {
             takeAll([&] {
                 held.push_back(UnreadAnswer(from));
                 return held.back() != nullptr;
             });
         },
         page},
        {"waiting places",
         {{&ConfigKeys::MaxWaiting, 16}, {&ConfigKeys::MaxWaitingPerClient, 8}},
         [&](const char* from) {
             // Polls that park, each sent once the server has read the one before, until one is
             // refused for want of a waiting place: a parked poll is never answered, so the refusal
             // is what shows that the address holds all it may (at most four polls a session).
             const std::vector<Session> sessions{CreateSession(from), CreateSession(from),
                                                 CreateSession(from)};
             const std::size_t first = held.size();
             const auto refused = [&] {
                 return std::any_of(
                     held.begin() + static_cast<std::ptrdiff_t>(first), held.end(), [](const auto& poll) {
                         return poll->StatusWithin(0ms) == 503 &&
                                poll->Body().find("Too many requests waiting") != std::string::npos;
                     });
             };
             for (std::size_t n = 0; n < 4 * sessions.size() && !refused(); ++n) {
                 held.push_back(Send(from, "/zul/ka?" + sessions[n / 4].query + "&timer=60000&limit=4"));
                 EXPECT_TRUE(Eventually(
                     [&] { return held.back()->ReadByServer() || held.back()->StatusWithin(0ms) != 0; },
                     20s));
             }
             EXPECT_TRUE(Eventually(refused, 20s)) << "no poll of " << from << " was refused";
         },
         [&](const char* from) {
             const Session session = CreateSession(from);
             const auto poll = parkPoll(from, session);
             return poll != nullptr && BackgroundEcho(session, "h1", 10, from) == 200 &&
                    poll->StatusWithin(20s) == 200 && poll->Header("Zul-Handle") == "h1";
         }},
        {"memory",
         {{&ConfigKeys::MaxBodyMemory, 16}},
         [&](const char* from) { held.push_back(HeldBodyOfFirst(from, 8UL << 20)); }, // half of the cap
         page},
        {"memory of 1 MiB",
         {{&ConfigKeys::MaxBodyMemory, 1}},
         // Half of it, then what is left of the part that is not kept but a page's room.
         [&](const char* from) {
             held.push_back(HeldBodyOfFirst(from, from == kThisClient ? 512UL << 10 : 420UL << 10));
         },
         page},
        {"upload slots",
         {{&ConfigKeys::MaxUploads, 4}},
         [&](const char* from) {
             const Session session = CreateSession(from);
             takeAll([&] {
                 held.push_back(UploadInItsSlotOrRefused(from, session));
                 return held.back() != nullptr;
             });
         },
         [&](const char* from) { return Upload(from, CreateSession(from))->StatusWithin(20s) == 200; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool);
        for (const auto& [key, value] : c.settings) {
            installation_.SetConfigNumber(*key, value);
        }
        Start();
        c.fill(kThisClient);
        c.fill(kOtherClient);
        EXPECT_TRUE(c.served("127.0.0.3")) << "two addresses took the whole pool";
        held.clear();
        program_.reset();
    }
}

// Only a call that waits takes a waiting place: with its address's waiting places taken, its calls
// on an idle session run, plain or numbered, and so do its resets; one that must wait for its
// number is refused.
TEST_F(ClientBounds, OnlyACallThatWaitsTakesAWaitingPlace)
{
    installation_.SetConfigNumber(ConfigKeys::MaxWaitingPerClient, 2);
    Start();
    const Session polled = CreateSession(kThisClient);
    const Session idle = CreateSession(kThisClient);
    const auto poll = [&] { return Send(kThisClient, "/zul/ka?" + polled.query + "&timer=60000&limit=2"); };
    std::vector<std::unique_ptr<ClientConnection>> parked;
    parked.push_back(poll());
    parked.push_back(poll());
    // Once another poll is refused for want of a waiting place, parked ones hold both places (one
    // refused for want of an answer's place came while they were still being let in).
    EXPECT_TRUE(Eventually([&] {
        parked.push_back(poll());
        return parked.back()->StatusWithin(2s) == 503 &&
               parked.back()->Body().find("Too many requests waiting") != std::string::npos;
    }));
    for (const char* numbered : {"", "&SequenceNo=1", "&SequenceNo=2"}) {
        SCOPED_TRACE(numbered);
        EXPECT_EQ(CallWith(kThisClient, idle, numbered, "echo", "1")->StatusWithin(20s), 200);
    }
    EXPECT_EQ(CallWith(kThisClient, idle, "&SequenceNo=4", "echo", "1")->StatusWithin(20s), 503);
    // Nor does a reset of the idle session (its page loaded again) wait.
    for (const std::string& reset : {"/zul/api?" + idle.query + "&IncarnationNo=0&func=echo&args=1",
                                     "/zul/createSession?" + idle.query}) {
        SCOPED_TRACE(reset);
        EXPECT_EQ(Send(kThisClient, reset)->StatusWithin(20s), 200);
    }
}

// A form body is held once: its fields are decoded in its own buffer, which the longest of them
// takes over. Calls parked until their numbers are due, with large form bodies, grow the front end
// no more than the same bytes sent as plain text do.
TEST_F(ClientBounds, AFormBodyIsHeldOnce)
{
    constexpr std::size_t kBodyBytes = 8UL << 20;
    // How much the front end's peak memory grows while calls with this body arrive and park.
    const auto grownBy = [&](const std::string& type, const std::string& body) {
        Start();
        const long grown = ParkedBodiesGrowth(type, body, false);
        program_.reset();
        return grown;
    };
    const long plain = grownBy("text/plain", std::string(kBodyBytes, 'p'));
    // The same length, a field the call does not read ("args" comes with the URL).
    const long form = grownBy("application/x-www-form-urlencoded", "pad=" + std::string(kBodyBytes - 4, 'p'));
    EXPECT_LT(form, plain + static_cast<long>(kParkedCalls * kBodyBytes / 2 / 1024))
        << "KiB grown with form bodies " << form << ", with plain ones " << plain;
}

// A body is held once while it arrives and while its call is parked, so the front end holds what
// the memory for bodies counts of it: calls parked until their numbers are due, each with a body
// just longer than a power of two (a buffer that grew by doubling would hold it twice on its way),
// from addresses of their own, grow the front end by little more than their bodies.
TEST_F(ClientBounds, WhatABodyHoldsIsWhatItsMemoryCounts)
{
    constexpr std::size_t kBodyBytes = (8UL << 20) + (64UL << 10);
    installation_.SetConfigNumber(ConfigKeys::MaxBodyMemory, 40);
    Start();
    const long grown = ParkedBodiesGrowth("text/plain", std::string(kBodyBytes, 'p'), true);
    // Beside the bodies: the sanitizer's shadow of them, the connections' threads, the answers.
    EXPECT_LT(grown, static_cast<long>((kParkedCalls * kBodyBytes + (12UL << 20)) / 1024))
        << "KiB grown by " << kParkedCalls << " bodies of " << kBodyBytes / 1024 << " KiB";
}

} // namespace
} // namespace E2e
