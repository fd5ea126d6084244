// Framing over blocking stream sockets with complete sends and receives.
#include "WebServer/Common/WireFraming.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <sys/socket.h>

namespace TealProxy::Wire {

namespace {

// A text's buffer is sized from its announced length up to this at once, and grows by doubling
// past it as the bytes arrive: a length that no bytes follow costs little memory.
constexpr std::size_t kTrustedLength = std::size_t{64} << 20;

// Loops until every byte is sent, retrying on EINTR. MSG_NOSIGNAL makes a closed peer show up as
// an error instead of raising SIGPIPE.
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

// Returns true only once exactly length bytes have arrived. On false, the buffer may hold a
// partial read.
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
    // Little-endian, byte 0 lowest: 01 00 00 00 gives 1, and ff ff ff ff gives -1 through the
    // signed cast.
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
    // A zero or negative length both mean an empty text and succeed without reading further.
    if (length <= 0) {
        return true;
    }
    // A length over kMaxTextLength fails before any of its bytes are read, so those bytes stay in
    // the stream.
    if (length > kMaxTextLength) {
        return false;
    }
    const auto total = static_cast<std::size_t>(length);
    // An announced 100 MiB text, if kMaxTextLength allows it, starts with a 64 MiB buffer that
    // grows to min(100, 128) = 100 MiB once full.
    text.resize(std::min(total, kTrustedLength));
    std::size_t received = 0;
    while (received < total) {
        if (received == text.size()) {
            text.resize(std::min(total, text.size() * 2));
        }
        // Each recv is bounded by the current buffer size, so a short read just loops.
        const ssize_t got = ::recv(socket, text.data() + received, text.size() - received, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Cleared so that a partly received text is never left looking valid.
            text.clear();
            return false;
        }
        received += static_cast<std::size_t>(got);
    }
    return true;
}

bool sendInt(int socket, std::int32_t value)
{
    return Message().Int(value).Send(socket);
}

bool sendText(int socket, std::string_view text)
{
    return Message().Text(text).Send(socket);
}

bool sendRaw(int socket, std::string_view bytes)
{
    return SendAll(socket, bytes.data(), bytes.size());
}

Message& Message::Int(std::int32_t value)
{
    // The bytes are kept in the message's own integers_, because pieces_ only points at them. Past
    // kMaxParts integers there is no room.
    if (integerCount_ == kMaxParts) {
        throw std::length_error("Wire::Message: too many parts");
    }
    const auto raw = static_cast<std::uint32_t>(value);
    unsigned char* bytes = integers_.data() + 4 * integerCount_++;
    bytes[0] = static_cast<unsigned char>(raw & 0xff);
    bytes[1] = static_cast<unsigned char>((raw >> 8) & 0xff);
    bytes[2] = static_cast<unsigned char>((raw >> 16) & 0xff);
    bytes[3] = static_cast<unsigned char>((raw >> 24) & 0xff);
    Add(bytes, 4);
    return *this;
}

Message& Message::Text(std::string_view text)
{
    if (text.size() > static_cast<std::size_t>(kMaxTextLength)) {
        // Chaining continues, but nothing of the text is kept, and Send will fail.
        tooLong_ = true; // the peer would refuse it
        return *this;
    }
    // A text is framed as its length and then its bytes; an empty text is just the length 0.
    Int(static_cast<std::int32_t>(text.size()));
    if (!text.empty()) {
        Add(text.data(), text.size());
    }
    return *this;
}

// Stores pointers only, so the data handed to Text must stay alive until Send.
void Message::Add(const void* data, std::size_t length)
{
    // Integers written one after the other are contiguous: they share a piece.
    if (pieceCount_ > 0) {
        iovec& last = pieces_[pieceCount_ - 1];
        // Merges when new data starts where the last piece ends. Two Int calls in a row write 8
        // adjacent bytes, which become one 8-byte piece.
        if (static_cast<const char*>(last.iov_base) + last.iov_len == static_cast<const char*>(data)) {
            last.iov_len += length;
            return;
        }
    }
    pieces_[pieceCount_++] = iovec{const_cast<void*>(data), length};
}

bool Message::Send(int socket)
{
    if (tooLong_) {
        return false;
    }
    iovec* piece = pieces_.data();
    std::size_t left = pieceCount_;
    while (left > 0) {
        msghdr message{};
        message.msg_iov = piece;
        message.msg_iovlen = left;
        const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A partial send: skip what went and resume inside the first piece not wholly sent.
        auto rest = static_cast<std::size_t>(sent);
        // With pieces of 4 and 10 bytes and 7 sent, the first piece is skipped (rest 3) and the
        // second is advanced by 3, leaving 7 bytes.
        while (left > 0 && rest >= piece->iov_len) {
            rest -= piece->iov_len;
            ++piece;
            --left;
        }
        if (left > 0) {
            piece->iov_base = static_cast<char*>(piece->iov_base) + rest;
            piece->iov_len -= rest;
        }
    }
    // Resetting pieceCount_ makes a second Send with no new parts send nothing.
    pieceCount_ = 0;
    return true;
}

} // namespace TealProxy::Wire
