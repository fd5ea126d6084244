// Finding the process or the user behind a loopback connection through /proc.
#include "WebServer/EnginePeer.h"

#include <arpa/inet.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/socket.h>

namespace TealProxy {

namespace {

// "0100007F:1F90" -> raw address (as the kernel prints s_addr) and host-order port.
bool ParseEndpoint(const std::string& text, std::uint32_t& address, std::uint16_t& port)
{
    const auto colon = text.find(':');
    // The kernel prints an IPv4 endpoint as eight hex digits, a colon and four hex digits, 13
    // characters in all; any other shape is rejected before parsing.
    if (colon != 8 || text.size() != 13) {
        return false;
    }
    try {
        // stoul throws when no hex digit leads; the catch turns that into a false result. The
        // address stays in the kernel's raw order, and the port becomes host order for comparing
        // with ntohs.
        address = static_cast<std::uint32_t>(std::stoul(text.substr(0, 8), nullptr, 16));
        port = static_cast<std::uint16_t>(std::stoul(text.substr(9), nullptr, 16));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// The row that matched: its socket inode, where 0 means no match, and the user owning the socket.
struct SocketEntry
{
    unsigned long inode = 0;
    uid_t uid = 0;
};

// The live socket whose local end is `local` and remote end is `remote`; inode 0 when none.
SocketEntry FindSocket(const sockaddr_in& local, const sockaddr_in& remote)
{
    // Only IPv4 sockets appear in this table; if it cannot be opened, nothing is read and the
    // result has inode 0.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        // Every column before the inode is read only to reach it, except uid, which is kept. A row
        // that does not parse is skipped instead of ending the search.
        std::string slot, localText, remoteText, state, queues, timer, retransmits, uid, timeout;
        unsigned long inode = 0;
        if (!(fields >> slot >> localText >> remoteText >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode)) {
            continue;
        }
        std::uint32_t localAddress = 0, remoteAddress = 0;
        std::uint16_t localPort = 0, remotePort = 0;
        if (!ParseEndpoint(localText, localAddress, localPort) ||
            !ParseEndpoint(remoteText, remoteAddress, remotePort)) {
            continue;
        }
        // Sockets in TIME_WAIT and other closing states carry inode 0; only a live one counts.
        if (localAddress == local.sin_addr.s_addr && localPort == ntohs(local.sin_port) &&
            remoteAddress == remote.sin_addr.s_addr && remotePort == ntohs(remote.sin_port) && inode != 0) {
            try {
                // The first live matching row wins; an unparsable uid gives an empty entry, so the
                // caller treats the socket as not found.
                return {inode, static_cast<uid_t>(std::stoul(uid))};
            } catch (const std::exception&) {
                return {};
            }
        }
    }
    return {};
}

bool ToAddress(const std::string& ip, std::uint16_t port, sockaddr_in& address)
{
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // inet_pton returns 1 only for valid dotted IPv4 text; 0 or -1 makes callers give up.
    return ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) == 1;
}

bool ProcessHoldsSocket(pid_t pid, unsigned long inode)
{
    // Each socket descriptor under /proc/<pid>/fd links to text of this form, naming the socket's
    // inode.
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::error_code ec;
    // With the error_code overloads, a vanished process or an unreadable directory ends the loop
    // instead of throwing, giving false.
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(it->path(), linkError).string() == wanted && !linkError) {
            return true;
        }
    }
    return false;
}

} // namespace

bool ConnectionBelongsToProcess(int acceptedSocket, pid_t pid)
{
    sockaddr_in self{};
    sockaddr_in peer{};
    socklen_t selfLength = sizeof self;
    socklen_t peerLength = sizeof peer;
    if (::getsockname(acceptedSocket, reinterpret_cast<sockaddr*>(&self), &selfLength) != 0 ||
        ::getpeername(acceptedSocket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        self.sin_family != AF_INET || peer.sin_family != AF_INET) {
        return false;
    }
    // ntohl puts the first octet in the top byte, so any 127.x.y.z peer shifts to 127; every other
    // peer is refused.
    if ((ntohl(peer.sin_addr.s_addr) >> 24) != 127) {
        return false; // not a loopback peer
    }
    // The peer's own socket has the peer address as its local end and ours as its remote end.
    const unsigned long inode = FindSocket(peer, self).inode;
    // Both steps must succeed: the peer's socket must be live in the table, and pid's descriptors
    // must hold it.
    return inode != 0 && ProcessHoldsSocket(pid, inode);
}

std::optional<uid_t> LoopbackPeerUid(const std::string& peerIp, std::uint16_t peerPort,
                                     const std::string& localIp, std::uint16_t localPort)
{
    sockaddr_in peer{};
    sockaddr_in self{};
    if (!ToAddress(peerIp, peerPort, peer) || !ToAddress(localIp, localPort, self) ||
        (ntohl(peer.sin_addr.s_addr) >> 24) != 127) {
        return std::nullopt;
    }
    // The row whose local end is the peer is the peer's own socket, so its uid is the connecting
    // user's, not this server's.
    const SocketEntry entry = FindSocket(peer, self);
    if (entry.inode == 0) {
        return std::nullopt;
    }
    return entry.uid;
}

} // namespace TealProxy
