// The two elements of the front-end/engine connection: 4-byte little-endian signed integers and
// texts (an integer byte length, then the bytes). Both sides use these on a blocking stream socket.
// A whole message (an answer code, its integers and texts) goes out in one write, so that the peer
// wakes once per message rather than once per element.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/uio.h>

namespace TealProxy::Wire {

// A received length above this ends the connection: no text of the protocol comes near it, and a
// corrupt or hostile length must not make the receiver grow without bound.
inline constexpr std::int32_t kMaxTextLength = 1 << 30;

// None of these throws or raises SIGPIPE. Sends go on until every byte is out; receives go on
// until every byte has arrived; interrupted calls are repeated. False means the connection is
// broken (peer closed, socket error, or a length over kMaxTextLength) and must not be used further.
bool recvInt(int socket, std::int32_t& value);
// A received length of 0 or less gives "". The bytes are received straight into the text, in
// blocks as large as the socket delivers.
bool recvText(int socket, std::string& text);
bool sendInt(int socket, std::int32_t value);
bool sendText(int socket, std::string_view text);
// The bytes alone, without a length (the launcher link, not the engine protocol).
bool sendRaw(int socket, std::string_view bytes);

// One message gathered from integers and texts and sent with one write (a gather write: the
// texts are not copied, so they must outlive Send). Holds at most kMaxParts integers and texts.
class Message
{
public:
    static constexpr std::size_t kMaxParts = 16;

    Message() = default;
    // The pieces point into the message itself.
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    Message& Int(std::int32_t value);
    // The length, then the bytes.
    Message& Text(std::string_view text);
    // False when the socket failed, or when a text is longer than kMaxTextLength (then nothing is
    // sent, so the stream stays in step). A message is sent once.
    bool Send(int socket);

private:
    void Add(const void* data, std::size_t length);

    std::array<unsigned char, 4 * kMaxParts> integers_{};
    std::size_t integerCount_ = 0;
    std::array<iovec, 2 * kMaxParts> pieces_{};
    std::size_t pieceCount_ = 0;
    bool tooLong_ = false;
};

} // namespace TealProxy::Wire
