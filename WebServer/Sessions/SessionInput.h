// The exact forms of the session values a browser sends ("SessionKey" and the cookie value,
// "SessionId", "IncarnationNo", "SequenceNo"). Every such value is checked here before it is used
// anywhere: a key names a folder, an id names auto-recover files and both go into headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace TealProxy::HttpServer {

// Length of a session key: 16 characters of the key alphabet (ASCII letters and digits).
inline constexpr std::size_t kSessionKeyLength = 16;

// Exactly 16 ASCII letters or digits.
bool IsValidSessionKey(const std::string& key);

// 1 to 9 decimal digits.
bool IsValidSessionId(const std::string& id);

// The value of a text of 1 to 10 decimal digits that fits 32 bits ("IncarnationNo", "SequenceNo");
// nothing for anything else (signs, blanks, empty, too large).
std::optional<std::uint32_t> ParseUnsigned32(const std::string& text);

// Like ParseUnsigned32, but a number too large for 32 bits gives the largest 32-bit value
// ("timer", "limit").
std::optional<std::uint32_t> ParseClampedUnsigned32(const std::string& text);

} // namespace TealProxy::HttpServer
