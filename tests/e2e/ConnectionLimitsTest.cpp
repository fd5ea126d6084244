// Slow, idle and malformed HTTP requests: a request must arrive within the request time, slow
// clients cannot take every connection, and headers dlib cannot read answer 400.
#include "base/config/ConfigKeys.h"
#include "tests/e2e/ConsoleFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace E2e {
namespace {

using namespace std::chrono_literals;

// A loopback connection that has sent `start` and nothing more; closed at the end.
class SlowClient
{
public:
    SlowClient(std::uint16_t port, const std::string& start)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("connect failed");
        }
        if (!start.empty()) {
            ::send(fd_, start.data(), start.size(), MSG_NOSIGNAL);
        }
    }
    ~SlowClient() { ::close(fd_); }
    SlowClient(const SlowClient&) = delete;
    SlowClient& operator=(const SlowClient&) = delete;

    // Whether the server closed the connection within the time (whatever it sent before).
    bool ClosedWithin(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        char buffer[4096];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) {
                return true;
            }
        }
    }

private:
    int fd_ = -1;
};

class ConnectionLimits : public ConsoleProgram
{
protected:
    void SetUp() override
    {
        // Room for a thousand connections on each side.
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
        ::setrlimit(RLIMIT_NOFILE, &files);
        installation_.SetConfig(ConfigKeys::RequestTimeout, 2);
        Start({});
    }
};

TEST_F(ConnectionLimits, IdleAndSlowConnectionsAreClosedAfterTheRequestTime)
{
    SlowClient idle(port_, "");
    SlowClient slowHeaders(port_, "GET /zul/createSession HTTP/1.0\r\nHost: 127.0.0.1\r\n");
    SlowClient slowBody(port_, "POST /zul/createSession HTTP/1.0\r\nContent-Length: 100\r\n\r\nabc");
    EXPECT_TRUE(idle.ClosedWithin(15s));
    EXPECT_TRUE(slowHeaders.ClosedWithin(15s));
    EXPECT_TRUE(slowBody.ClosedWithin(15s));
    EXPECT_EQ(Get(port_, "/zul/createSession").status, 200);
}

TEST_F(ConnectionLimits, AThousandSlowClientsLeaveRoomForOthers)
{
    std::vector<std::unique_ptr<SlowClient>> clients;
    for (int i = 0; i < 1000; ++i) {
        clients.push_back(std::make_unique<SlowClient>(port_, "GET / HTTP/1.0\r\n"));
    }
    EXPECT_EQ(Get(port_, "/zul/createSession").status, 200);
}

TEST_F(ConnectionLimits, UnreadableContentLengthAnswers400)
{
    for (const std::vector<std::string>& headers : std::vector<std::vector<std::string>>{
             {"Content-Length: 1e3"}, {"Content-Length: 3", "Content-Length: 3"}, {"Content-Length: +3"}}) {
        EXPECT_EQ(Http(port_, "GET", "/zul/createSession", headers, "").status, 400) << headers.front();
    }
}

} // namespace
} // namespace E2e
