// An answer goes out whole and in order however the socket takes it (in parts of a piece, several
// pieces at once), a client that keeps reading above the least rate gets all of it however long it
// takes, and one that stops reading is shut down at the drain deadline.
#include "WebServer/Http/AnswerDrain.h"

#include "platform/UniqueFd.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TealProxy::UniqueFd;
using TealProxy::HttpServer::ConnectionDeadlines;
using TealProxy::HttpServer::Drain;
using TealProxy::HttpServer::SendLimits;

constexpr std::uint64_t kConnection = 7;
constexpr unsigned long kLeastRate = 64UL * 1024;

// A connected pair whose buffers hold little, so that a large answer needs many sends.
struct SocketPair
{
    UniqueFd server;
    UniqueFd client;

    SocketPair()
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            throw std::runtime_error("socketpair");
        }
        server = UniqueFd(ends[0]);
        client = UniqueFd(ends[1]);
        const int small = 16 * 1024;
        ::setsockopt(server.Get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::setsockopt(client.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
};

// Reads the client's end until the server's end is closed or shut down, a block at a time, waiting
// pause between blocks.
std::string ReadAll(int socket, std::size_t block, std::chrono::milliseconds pause)
{
    std::string received;
    std::vector<char> buffer(block);
    for (;;) {
        const ssize_t got = ::recv(socket, buffer.data(), buffer.size(), 0);
        if (got <= 0) {
            return received;
        }
        received.append(buffer.data(), static_cast<std::size_t>(got));
        std::this_thread::sleep_for(pause);
    }
}

std::string Bytes(std::size_t size, char seed)
{
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>(seed + i % 61);
    }
    return text;
}

// The drain of one answer on the pair's server end, shut down by its deadline watcher.
struct Sending
{
    SocketPair pair;
    ConnectionDeadlines deadlines{[this](std::uint64_t) { ::shutdown(pair.server.Get(), SHUT_RDWR); }, 4};
    SendLimits limits;

    explicit Sending(std::chrono::seconds window) : limits{deadlines, kConnection, window, kLeastRate} {}

    // Sends the pieces from a thread of its own and reads them as a client reading block by
    // block with a pause between; answers what arrived and whether the drain called it sent.
    std::pair<std::string, bool> Send(const std::vector<std::string>& pieces, std::size_t block,
                                      std::chrono::milliseconds pause)
    {
        bool sent = false;
        std::thread server([&] {
            std::ostringstream unused;
            Drain drain(unused, pair.server.Get(), limits);
            sent = pieces.size() == 1 ? drain.Write({pieces[0]}) : drain.Write({pieces[0], pieces[1]});
            ::shutdown(pair.server.Get(), SHUT_WR);
        });
        std::string received = ReadAll(pair.client.Get(), block, pause);
        server.join();
        return {received, sent};
    }
};

TEST(AnswerDrain, AnAnswerArrivesWholeAndInOrderHoweverTheSocketTakesIt)
{
    const struct
    {
        const char* what;
        std::vector<std::string> pieces;
    } cases[] = {
        {"a head and a body many times the buffers", {Bytes(200, 'a'), Bytes(3UL << 20, 'A')}},
        {"a body alone", {Bytes(1UL << 20, 'b')}},
        {"an empty body", {Bytes(300, 'c'), ""}},
        {"an empty head", {"", Bytes(100000, 'd')}},
        {"two pieces larger than the buffers", {Bytes(70000, 'e'), Bytes(90001, 'f')}},
    };
    for (const auto& one : cases) {
        Sending sending(30s);
        const auto [received, sent] = sending.Send(one.pieces, 4096, 0ms);
        EXPECT_TRUE(sent) << one.what;
        std::string whole;
        for (const std::string& piece : one.pieces) {
            whole += piece;
        }
        EXPECT_EQ(received.size(), whole.size()) << one.what;
        EXPECT_TRUE(received == whole) << one.what;
    }
}

TEST(AnswerDrain, AClientReadingSteadilyGetsAnAnswerThatTakesLongerThanTheRequestTime)
{
    // Well above the least rate (about 800 KiB a second), for over one and a half request times.
    Sending sending(2s);
    const std::string body = Bytes(5UL << 19, 'g');
    const auto [received, sent] = sending.Send({"head", body}, std::size_t{16} << 10, 20ms);
    EXPECT_TRUE(sent);
    EXPECT_TRUE(received == "head" + body);
}

TEST(AnswerDrain, AClientThatStopsReadingIsShutDownAtTheDeadline)
{
    Sending sending(1s);
    bool sent = true;
    std::thread server([&] {
        std::ostringstream unused;
        Drain drain(unused, sending.pair.server.Get(), sending.limits);
        sent = drain.Write({"head", Bytes(4UL << 20, 'h')});
    });
    server.join(); // the deadline ends the send: nobody reads
    EXPECT_FALSE(sent);
}

TEST(AnswerDrain, WithoutASocketTheAnswerGoesThroughTheStream)
{
    ConnectionDeadlines deadlines([](std::uint64_t) {}, 4);
    const SendLimits limits{deadlines, kConnection, 30s, kLeastRate};
    std::ostringstream out;
    const std::string body = Bytes(200000, 'i');
    {
        Drain drain(out, -1, limits);
        EXPECT_TRUE(drain.Write({"head", body}));
    }
    EXPECT_TRUE(out.str() == "head" + body);
}

} // namespace
