// The HTTP server outlives an accept() that fails for want of descriptors: the connection waits
// until a descriptor is free and is then served, and the server goes on listening.
#include "WebServer/Http/AcceptGuard.h"

#include "WebServer/Http/WebServer.h"
#include "WebServer/tests/Within.h"
#include "base/log/ProgramLog.h"
#include "platform/UniqueFd.h"
#include "tests/support/FileText.h"
#include "tests/support/ScratchFolder.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using TealProxy::UniqueFd;

using TealProxy::HttpServer::Testing::Within;

// The answer to a request on the connected socket, read until the server closes it ("" when none).
std::string Answer(int socket)
{
    const timeval patience{.tv_sec = 20, .tv_usec = 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    const std::string request = "GET /nothing HTTP/1.0\r\n\r\n";
    if (::send(socket, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return {};
    }
    std::string answer;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::recv(socket, buffer, sizeof buffer, 0)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer;
}

bool Connect(int socket, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

class AcceptGuard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = TestSupport::MakeScratchFolder("teal-accept");
        ProgramLog::SetLogFile((folder_ / "teal.log").string(), 5, 5000000);
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit_), 0);
    }
    void TearDown() override
    {
        ::setrlimit(RLIMIT_NOFILE, &limit_);
        ProgramLog::SetLogFile("-", 5, 5000000);
        std::filesystem::remove_all(folder_);
    }
    // From now on no descriptor can be opened: the soft limit is the lowest free number (the one a
    // copy of `open` gets).
    void UseUpTheDescriptors(int open) const
    {
        const UniqueFd probe(::fcntl(open, F_DUPFD_CLOEXEC, 0));
        ASSERT_TRUE(probe);
        rlimit none = limit_;
        none.rlim_cur = static_cast<rlim_t>(probe.Get());
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    }
    std::string Logged() const { return TestSupport::ReadFile(folder_ / "teal.log"); }

    std::filesystem::path folder_;
    rlimit limit_{};
};

TEST_F(AcceptGuard, AConnectionThatFindsNoDescriptorWaitsForOneAndTheServerListensOn)
{
    TealProxy::HttpServer::WebServer server;
    server.set_listening_ip("127.0.0.1");
    server.set_listening_port(0);
    server.start_async();
    ASSERT_TRUE(Within(10s, [&] { return server.get_listening_port() != 0 && server.is_running(); }));

    const UniqueFd waiting(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const std::uint64_t delayedBefore = TealProxy::HttpServer::AcceptsDelayed();
    UseUpTheDescriptors(waiting.Get());
    ASSERT_TRUE(Connect(waiting.Get(), server.get_listening_port()));
    // The server's accept() has failed for want of a descriptor, more than once, and it listens on.
    EXPECT_TRUE(Within(20s, [&] { return TealProxy::HttpServer::AcceptsDelayed() > delayedBefore + 1; }));
    EXPECT_TRUE(server.is_running());
    ::setrlimit(RLIMIT_NOFILE, &limit_);
    EXPECT_TRUE(Answer(waiting.Get()).starts_with("HTTP/1.")) << Logged();
    EXPECT_NE(Logged().find("ms to be taken: Too many open files"), std::string::npos) << Logged();

    const UniqueFd next(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(Connect(next.Get(), server.get_listening_port()));
    EXPECT_TRUE(Answer(next.Get()).starts_with("HTTP/1.")) << Logged();
    server.clear();
}

} // namespace
