// Framing over blocking stream sockets with complete sends and receives.
#include "WebServer/Common/WireFraming.h"

#include <cerrno>
#include <sys/socket.h>

namespace TealProxy::Wire {

namespace {

bool SendAll(int socket, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t sent = ::send(socket, data, length, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int socket, char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t got = ::recv(socket, data, length, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false; // peer closed or the socket failed
        }
        data += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

bool recvInt(int socket, std::int32_t& value)
{
    unsigned char bytes[4];
    if (!ReceiveAll(socket, reinterpret_cast<char*>(bytes), sizeof bytes)) {
        return false;
    }
    const std::uint32_t raw =
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool recvText(int socket, std::string& text)
{
    std::int32_t length = 0;
    if (!recvInt(socket, length)) {
        return false;
    }
    text.clear();
    if (length <= 0) {
        return true;
    }
    if (length > kMaxTextLength) {
        return false;
    }
    char piece[kReceivePiece];
    auto remaining = static_cast<std::size_t>(length);
    while (remaining > 0) {
        const std::size_t want = remaining < kReceivePiece ? remaining : kReceivePiece;
        const ssize_t got = ::recv(socket, piece, want, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        text.append(piece, static_cast<std::size_t>(got));
        remaining -= static_cast<std::size_t>(got);
    }
    return true;
}

bool sendInt(int socket, std::int32_t value)
{
    const auto raw = static_cast<std::uint32_t>(value);
    const char bytes[4] = {static_cast<char>(raw & 0xff), static_cast<char>((raw >> 8) & 0xff),
                           static_cast<char>((raw >> 16) & 0xff), static_cast<char>((raw >> 24) & 0xff)};
    return SendAll(socket, bytes, sizeof bytes);
}

bool sendText(int socket, std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(kMaxTextLength)) {
        return false; // the peer would refuse it; nothing is sent, so the stream stays in step
    }
    return sendInt(socket, static_cast<std::int32_t>(text.size())) &&
           SendAll(socket, text.data(), text.size());
}

bool sendRaw(int socket, std::string_view bytes)
{
    return SendAll(socket, bytes.data(), bytes.size());
}

} // namespace TealProxy::Wire
