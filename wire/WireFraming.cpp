// Framing over blocking stream sockets with complete sends and receives.
#include "wire/WireFraming.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>

namespace TealProxy::Wire {

namespace {

// A text's buffer is sized from its announced length up to this at once, and grows by doubling
// past it as the bytes arrive: a length that no bytes follow costs little memory.
constexpr std::size_t kTrustedLength = std::size_t{64} << 20;
// The most a single receive of a text asks for: small enough to stay in the cache.
constexpr std::size_t kReceiveStep = std::size_t{256} << 10;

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

// Receives the rest of a text of total bytes of which the first received are in it already,
// straight into the text. Room for the announced length (up to kTrustedLength) is reserved without
// being written to, and the text is lengthened one step at a time as the bytes arrive: each step is
// zeroed just before a receive overwrites it, while it is still in the cache, instead of the whole
// text being zeroed first.
bool ReceiveRest(int socket, std::string& text, std::size_t received, std::size_t total)
{
    text.reserve(std::max(received, std::min(total, kTrustedLength)));
    text.resize(received);
    while (received < total) {
        if (received == text.size()) {
            // Within the room reserved this does not move the text; past it the text grows by doubling.
            text.resize(received + std::min(total - received, kReceiveStep));
        }
        const ssize_t got = ::recv(socket, text.data() + received, text.size() - received, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            text.clear();
            return false;
        }
        received += static_cast<std::size_t>(got);
    }
    return true;
}

std::int32_t DecodeInt(const char* data)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const std::uint32_t raw =
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return static_cast<std::int32_t>(raw);
}

// The number of bytes a received length announces: 0 for a length of 0 or less; false for one
// over kMaxTextLength.
bool TextLength(std::int32_t length, std::size_t& total)
{
    if (length > kMaxTextLength) {
        return false;
    }
    total = length > 0 ? static_cast<std::size_t>(length) : 0;
    return true;
}

} // namespace

bool recvInt(int socket, std::int32_t& value)
{
    char bytes[4];
    if (!ReceiveAll(socket, bytes, sizeof bytes)) {
        return false;
    }
    value = DecodeInt(bytes);
    return true;
}

bool recvText(int socket, std::string& text)
{
    std::int32_t length = 0;
    if (!recvInt(socket, length)) {
        return false;
    }
    text.clear();
    std::size_t total = 0;
    return TextLength(length, total) && ReceiveRest(socket, text, 0, total);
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
        tooLong_ = true; // the peer would refuse it
        return *this;
    }
    Int(static_cast<std::int32_t>(text.size()));
    if (!text.empty()) {
        Add(text.data(), text.size());
    }
    return *this;
}

void Message::Add(const void* data, std::size_t length)
{
    // Integers written one after the other are contiguous: they share a piece.
    if (pieceCount_ > 0) {
        iovec& last = pieces_[pieceCount_ - 1];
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
    pieceCount_ = 0;
    return true;
}

bool Receiver::Fill(std::size_t count)
{
    if (begin_ == end_) {
        begin_ = end_ = 0;
    } else if (kCapacity - begin_ < count) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    while (end_ - begin_ < count) {
        const ssize_t got = ::recv(socket_, buffer_.data() + end_, kCapacity - end_, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false; // peer closed or the socket failed
        }
        end_ += static_cast<std::size_t>(got);
    }
    return true;
}

bool Receiver::Int(std::int32_t& value)
{
    if (!Fill(4)) {
        return false;
    }
    value = DecodeInt(buffer_.data() + begin_);
    begin_ += 4;
    return true;
}

bool Receiver::Text(std::string& text)
{
    bool refused = false;
    return Text(text, {}, refused);
}

bool Receiver::Text(std::string& text, const TextRoom& room, bool& refused)
{
    refused = false;
    std::int32_t length = 0;
    if (!Int(length)) {
        return false;
    }
    text.clear();
    std::size_t total = 0;
    if (!TextLength(length, total)) {
        return false;
    }
    if (room && !room(total)) {
        refused = true;
        return Skip(total);
    }
    const std::size_t taken = std::min(total, Buffered());
    text.assign(buffer_.data() + begin_, taken);
    begin_ += taken;
    // What the buffer did not hold is read straight into the text: never beyond its end.
    return taken == total || ReceiveRest(socket_, text, taken, total);
}

bool Receiver::Length(std::size_t& total)
{
    std::int32_t length = 0;
    return Int(length) && TextLength(length, total);
}

bool Receiver::Pass(std::size_t total, std::span<char> block, const TextBlocks& take)
{
    bool taking = true;
    if (const std::size_t buffered = std::min(total, Buffered()); buffered > 0) {
        taking = take(std::string_view(buffer_.data() + begin_, buffered));
        begin_ += buffered;
        total -= buffered;
    }
    while (total > 0 && taking) {
        const ssize_t got = ::recv(socket_, block.data(), std::min(total, block.size()), 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false; // peer closed or the socket failed
        }
        total -= static_cast<std::size_t>(got);
        taking = take(std::string_view(block.data(), static_cast<std::size_t>(got)));
    }
    return Skip(total);
}

bool Receiver::Skip(std::size_t count)
{
    while (count > 0) {
        if (begin_ == end_ && !Fill(1)) {
            return false;
        }
        const std::size_t dropped = std::min(count, Buffered());
        begin_ += dropped;
        count -= dropped;
    }
    return true;
}

bool Receiver::WaitForInput(std::chrono::milliseconds wait) const
{
    if (Buffered() > 0) {
        return true;
    }
    pollfd input{socket_, POLLIN, 0};
    return ::poll(&input, 1, static_cast<int>(wait.count())) != 0;
}

} // namespace TealProxy::Wire
