// Who is behind a loopback connection: the user owning the peer's socket.
#include "WebServer/Access/LoopbackPeer.h"

#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace TealProxy;

namespace {

// Gives the port of either end of a connected socket in host order; if the call fails, the zeroed
// address gives port 0.
std::uint16_t PortOf(int socket, bool peer)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (peer) {
        ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length);
    } else {
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    }
    return ntohs(address.sin_port);
}

} // namespace

TEST(LoopbackPeer, LoopbackConnectionIsTracedToItsUser)
{
    const UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 is left in sin_port, so bind picks a free port, which getsockname then reads back
    // into `address` for the connects below.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.Get(), 1), 0);
    ASSERT_EQ(::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::connect(client.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const UniqueFd accepted(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted);

    // On the accepted socket, the peer is the client end, whose socket the lookup must trace.
    const std::uint16_t peerPort = PortOf(accepted.Get(), true);
    const std::uint16_t localPort = PortOf(accepted.Get(), false);
    // Both ends belong to this process, so the owner is its effective user.
    EXPECT_EQ(LoopbackPeerUid("127.0.0.1", peerPort, "127.0.0.1", localPort),
              std::optional<uid_t>(::geteuid()));
    // A peer that is not on the loopback, and a peer whose socket was closed.
    EXPECT_EQ(LoopbackPeerUid("10.0.0.1", peerPort, "127.0.0.1", localPort), std::nullopt);
    // Once the client's socket is closed, the socket table no longer gives its user.
    client.Reset();
    EXPECT_EQ(LoopbackPeerUid("127.0.0.1", peerPort, "127.0.0.1", localPort), std::nullopt);

    // The lookups of one thread share their kernel link: after a miss, the next question still
    // gets its own answer.
    UniqueFd next(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::connect(next.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const UniqueFd nextAccepted(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(nextAccepted);
    // Hits and misses alternate on one thread, so a miss's leftover answer would show up as a
    // wrong answer to the next question.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LoopbackPeerUid("127.0.0.1", PortOf(nextAccepted.Get(), true), "127.0.0.1", localPort),
                  std::optional<uid_t>(::geteuid()));
        EXPECT_EQ(LoopbackPeerUid("127.0.0.1", peerPort, "127.0.0.1", localPort), std::nullopt);
    }
}
