// The hang-up watch over real loopback connections: a client that closes or resets its connection
// has hung up; one that only shuts its sending side still waits for its answer, which reaches it
// whole.
#include "WebServer/Http/HangupWatch.h"

#include "WebServer/tests/Within.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace TealProxy::HttpServer::Testing {
namespace {

using namespace std::chrono_literals;

// A socket descriptor closed at the end.
struct Socket
{
    int fd = -1;
    explicit Socket(int descriptor) : fd(descriptor) {}
    ~Socket()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
};

// One connection: the client's end, and the server's end watched as a served connection is.
class WatchedConnection
{
public:
    WatchedConnection()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(listener_.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_.fd, 1), 0);
        EXPECT_EQ(::getsockname(listener_.fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        EXPECT_EQ(::connect(client_.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        server_.fd = ::accept(listener_.fd, nullptr, nullptr);
        EXPECT_GE(server_.fd, 0);
        // The watch is made on the thread that serves the connection, as a request's is.
        watch_ = std::make_unique<HangupWatch>(server_.fd, [this] { told_ = true; });
    }

    int Client() const { return client_.fd; }
    // Closes the client's end, with a reset instead of the orderly end when asked.
    void CloseClient(bool reset = false)
    {
        if (reset) {
            const linger abort{1, 0};
            ::setsockopt(client_.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        ::close(client_.fd);
        client_.fd = -1;
    }
    int Server() const { return server_.fd; }
    bool Told() const { return told_; }
    void EndWatch() { watch_.reset(); }
    // Whether urgent data (the watch's probe) has reached the client.
    bool ClientSawProbe() const
    {
        pollfd urgent{client_.fd, POLLPRI, 0};
        return ::poll(&urgent, 1, 0) == 1 && (urgent.revents & POLLPRI) != 0;
    }

private:
    Socket listener_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    Socket client_{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    Socket server_{-1};
    std::atomic<bool> told_{false};
    std::unique_ptr<HangupWatch> watch_;
};

TEST(HangupWatch, AClientThatClosesOrResetsHasHungUp)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        WatchedConnection connection;
        connection.CloseClient(reset);
        EXPECT_TRUE(Within(10s, [&] { return connection.Told(); }));
        connection.EndWatch();
    }
}

TEST(HangupWatch, AClientThatShutsItsSendingSideStillWaitsAndReadsTheAnswerWhole)
{
    WatchedConnection connection;
    ASSERT_EQ(::shutdown(connection.Client(), SHUT_WR), 0);
    // The watch has seen the half-close once its probe arrives; it has not taken it for a hang-up.
    ASSERT_TRUE(Within(10s, [&] { return connection.ClientSawProbe(); }));
    EXPECT_FALSE(connection.Told());
    connection.EndWatch();

    const std::string answer = "HTTP/1.0 200 OK\r\n\r\nbody";
    ASSERT_EQ(::send(connection.Server(), answer.data(), answer.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(answer.size()));
    ::shutdown(connection.Server(), SHUT_WR);
    std::string received;
    char buffer[256];
    for (ssize_t n = 0; (n = ::recv(connection.Client(), buffer, sizeof buffer, 0)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(received, answer);
}

TEST(HangupWatch, AClientThatClosesAfterAHalfCloseHasHungUp)
{
    WatchedConnection connection;
    ASSERT_EQ(::shutdown(connection.Client(), SHUT_WR), 0);
    ASSERT_TRUE(Within(10s, [&] { return connection.ClientSawProbe(); }));
    EXPECT_FALSE(connection.Told());
    connection.CloseClient();
    EXPECT_TRUE(Within(10s, [&] { return connection.Told(); }));
    connection.EndWatch();
}

} // namespace
} // namespace TealProxy::HttpServer::Testing
