// Tells whether an accepted loopback TCP connection was opened by a given process, so that the
// engine listener serves only the engine it started and no other local program, and which user
// opened one, so that a console server serves only the user who started it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace TealProxy {

// True when the peer end of the accepted IPv4 loopback connection is a socket held by process pid.
// The kernel's socket table gives the inode of the peer's socket; the process's descriptor table
// must hold that inode. Anything unreadable or unexpected counts as not belonging (fail closed).
bool ConnectionBelongsToProcess(int acceptedSocket, pid_t pid);

// The user owning the peer's socket of an IPv4 loopback connection, given its two ends as the
// HTTP server reports them; nothing for another peer or when the socket table does not show it.
std::optional<uid_t> LoopbackPeerUid(const std::string& peerIp, std::uint16_t peerPort,
                                     const std::string& localIp, std::uint16_t localPort);

} // namespace TealProxy
