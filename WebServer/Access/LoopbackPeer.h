// Tells which user opened a loopback TCP connection, so that a console server serves only the user
// who started it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace TealProxy {

// The user owning the peer's socket of an IPv4 loopback connection, given its two ends as the
// HTTP server reports them; nothing for another peer or when the socket table does not show it.
std::optional<uid_t> LoopbackPeerUid(const std::string& peerIp, std::uint16_t peerPort,
                                     const std::string& localIp, std::uint16_t localPort);

} // namespace TealProxy
