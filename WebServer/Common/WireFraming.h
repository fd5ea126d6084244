// The two elements of the front-end/engine connection: 4-byte little-endian signed integers and
// texts (an integer byte length, then the bytes). Both sides use these on a blocking stream socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace TealProxy::Wire {

// Texts are received in pieces of at most this many bytes.
inline constexpr std::size_t kReceivePiece = 1024;
// A received length above this ends the connection: no text of the protocol comes near it, and a
// corrupt or hostile length must not make the receiver grow without bound.
inline constexpr std::int32_t kMaxTextLength = 1 << 30;

// None of these throws or raises SIGPIPE. Sends go on until every byte is out; receives go on
// until every byte has arrived; interrupted calls are repeated. False means the connection is
// broken (peer closed, socket error, or a length over kMaxTextLength) and must not be used further.
bool recvInt(int socket, std::int32_t& value);
// A received length of 0 or less gives "".
bool recvText(int socket, std::string& text);
bool sendInt(int socket, std::int32_t value);
bool sendText(int socket, std::string_view text);
// The bytes alone, without a length (the launcher link, not the engine protocol).
bool sendRaw(int socket, std::string_view bytes);

} // namespace TealProxy::Wire
