// The two elements of the front-end/engine connection: 4-byte little-endian signed integers and
// texts (an integer byte length, then the bytes). Both sides use these on a blocking stream socket.
// A whole message (an answer code, its integers and texts) goes out in one write, so that the peer
// wakes once per message rather than once per element; a Receiver takes it in with one read when
// its bytes are there.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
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

// Asked for the length of a text before any memory is taken for it; false refuses the text.
using TextRoom = std::function<bool(std::size_t length)>;
// Takes the bytes of a text as they arrive, in order; false: it takes no more, and the rest of the
// text is read and dropped (so the connection stays in step).
using TextBlocks = std::function<bool(std::string_view bytes)>;

// Receives integers and texts through a buffer: one read takes in as many bytes as the socket
// holds (up to kCapacity), so a message that arrived whole costs one system call however many
// integers and texts it has. The part of a text beyond what the buffer holds is received straight
// into the text. Bytes read ahead belong to the next receive: keep one Receiver for as long as the
// connection is read (a Receiver per exchange only where the peer sends nothing unasked).
// Results as for recvInt and recvText.
class Receiver
{
public:
    static constexpr std::size_t kCapacity = 16 * 1024;

    explicit Receiver(int socket) : socket_(socket) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    bool Int(std::int32_t& value);
    bool Text(std::string& text);
    // As Text, but a text that room refuses is not kept: its bytes are read and dropped (so the
    // connection stays in step), text is left empty and refused set.
    bool Text(std::string& text, const TextRoom& room, bool& refused);
    // The length a text announces, read before its bytes; false as for Text (a broken connection,
    // a length over kMaxTextLength). Pass takes the bytes then.
    bool Length(std::size_t& total);
    // Hands the `total` bytes of a text whose Length was read to `take` as they arrive, never
    // holding the text: what the buffer holds first, then each receive of up to block.size() bytes
    // into block. Once take answers false the rest is read and dropped.
    bool Pass(std::size_t total, std::span<char> block, const TextBlocks& take);

    int Socket() const { return socket_; }
    // Bytes read from the socket that no receive has taken yet.
    std::size_t Buffered() const { return end_ - begin_; }
    // True at once when bytes are buffered; otherwise waits up to wait for the socket to become
    // readable (input, the peer's close, an error or an interrupted wait all count: the caller
    // reads on and finds out). False when nothing came.
    bool WaitForInput(std::chrono::milliseconds wait) const;

private:
    // Reads until at least count bytes are buffered (count <= kCapacity).
    bool Fill(std::size_t count);
    // Reads and drops the next count bytes.
    bool Skip(std::size_t count);

    int socket_;
    std::array<char, kCapacity> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

} // namespace TealProxy::Wire
