/*
 * Sends an answer's pieces to the client, either straight to the socket with non-blocking sendmsg
 * or through the stream in 64 KiB blocks. Every byte sent is reported to an ArrivalWindow, whose
 * result moves the connection's deadline forward. The constructor sets a first deadline one
 * request time ahead, and the destructor ends the watch. Before the first direct socket write,
 * whatever the stream buffers is flushed so the bytes keep their order.
 */
#include "WebServer/Http/AnswerDrain.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dlib/sockstreambuf.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace TealProxy::HttpServer {
namespace {

// Pieces of one write at most (more are not needed: a head and a body).
constexpr std::size_t kMaxPieces = 4;
// Through a stream: bytes between two looks at the deadline.
constexpr std::size_t kStreamBlock = 64UL * 1024;

} // namespace

int SocketOfStream(std::ios& stream)
{
    auto* buffer = dynamic_cast<dlib::sockstreambuf*>(stream.rdbuf());
    // dynamic_cast gives null for any other stream buffer, so the caller gets -1 and Drain writes
    // through the stream.
    return buffer == nullptr ? -1 : buffer->get_connection()->get_socket_descriptor();
}

Drain::Drain(std::ostream& out, int socket, const SendLimits& limits)
    : out_(out), socket_(socket), limits_(limits),
      window_(ArrivalWindow::Clock::now(), limits.window, limits.rate)
{
    limits_.deadlines.Receiving(limits_.connectionId, ArrivalWindow::Clock::now() + limits_.window);
}

Drain::~Drain()
{
    limits_.deadlines.Done(limits_.connectionId);
}

bool Drain::Write(std::initializer_list<std::string_view> pieces)
{
    return socket_ < 0 ? WriteToStream(pieces) : WriteToSocket(pieces);
}

bool Drain::WriteToSocket(std::initializer_list<std::string_view> pieces)
{
    // Whatever the stream holds goes out first.
    if (!streamFlushed_ && !out_.flush()) {
        return false;
    }
    streamFlushed_ = true;
    std::array<iovec, kMaxPieces> parts{};
    std::size_t count = 0;
    for (const std::string_view piece : pieces) {
        if (!piece.empty()) {
            // Empty pieces are left out; parts.at throws std::out_of_range if more than kMaxPieces
            // non-empty pieces arrive.
            parts.at(count++) = iovec{const_cast<char*>(piece.data()), piece.size()};
        }
    }
    std::size_t first = 0;
    while (first < count) {
        msghdr message{};
        message.msg_iov = parts.data() + first;
        message.msg_iovlen = count - first;
        // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of SIGPIPE; MSG_DONTWAIT
        // sends only what the socket buffer takes now.
        const ssize_t sent = ::sendmsg(socket_, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitForRoom()) {
                continue;
            }
            return false;
        }
        Sent(static_cast<std::size_t>(sent));
        // Skips past what went out. For pieces of 100 and 50 bytes with 120 sent, the first piece
        // is used up (first becomes 1) and the second moves on 20, leaving 30 for the next
        // sendmsg.
        for (auto left = static_cast<std::size_t>(sent); left > 0;) {
            iovec& part = parts[first];
            const std::size_t taken = std::min(left, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + taken;
            part.iov_len -= taken;
            left -= taken;
            if (part.iov_len == 0) {
                ++first;
            }
        }
    }
    return true;
}

bool Drain::WriteToStream(std::initializer_list<std::string_view> pieces)
{
    for (std::string_view piece : pieces) {
        while (!piece.empty()) {
            const std::size_t block = std::min(piece.size(), kStreamBlock);
            if (!out_.write(piece.data(), static_cast<std::streamsize>(block))) {
                return false;
            }
            piece.remove_prefix(block);
            Sent(block);
        }
    }
    return static_cast<bool>(out_.flush());
}

bool Drain::WaitForRoom() const
{
    // No time limit of its own: at the deadline the watcher shuts the socket down, which ends the wait.
    pollfd socket{socket_, POLLOUT, 0};
    for (;;) {
        // Any non-negative result returns, including an error or hang-up event; the next sendmsg
        // reports the failure.
        if (::poll(&socket, 1, -1) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

void Drain::Sent(std::size_t bytes)
{
    sent_ += bytes;
    // Arrived takes the running total sent, not this send's share; the deadline it returns
    // replaces the connection's current one.
    limits_.deadlines.Extend(limits_.connectionId,
                             window_.Arrived(static_cast<unsigned long>(sent_), ArrivalWindow::Clock::now()));
}

} // namespace TealProxy::HttpServer
