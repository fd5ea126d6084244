// Finding the user behind a loopback connection through the kernel's socket table.
#include "WebServer/Access/LoopbackPeer.h"

#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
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
    if (colon != 8 || text.size() != 13) {
        return false;
    }
    try {
        address = static_cast<std::uint32_t>(std::stoul(text.substr(0, 8), nullptr, 16));
        port = static_cast<std::uint16_t>(std::stoul(text.substr(9), nullptr, 16));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

struct SocketEntry
{
    unsigned long inode = 0;
    uid_t uid = 0;
};

// The live socket whose local end is `local` and remote end is `remote`, read from the text
// table /proc/net/tcp; inode 0 when none. Reading it walks the kernel's whole connection table,
// which costs milliseconds on a large machine: only the fallback of the lookup below.
SocketEntry ScanSocketTable(const sockaddr_in& local, const sockaddr_in& remote)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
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
                return {inode, static_cast<uid_t>(std::stoul(uid))};
            } catch (const std::exception&) {
                return {};
            }
        }
    }
    return {};
}

// The same question asked of the kernel for exactly that socket (sock_diag over netlink): one
// hash lookup instead of a walk of the table. Nothing when the kernel cannot answer it (no
// sock_diag support) or the answer is not the one to this question (sequence), an entry with
// inode 0 when there is no such live socket.
std::optional<SocketEntry> AskKernel(int link, std::uint32_t sequence, const sockaddr_in& local,
                                     const sockaddr_in& remote)
{
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } question{};
    question.header.nlmsg_len = sizeof question;
    question.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    question.header.nlmsg_flags = NLM_F_REQUEST;
    question.header.nlmsg_seq = sequence;
    question.request.sdiag_family = AF_INET;
    question.request.sdiag_protocol = IPPROTO_TCP;
    question.request.idiag_states = ~0U;
    question.request.id.idiag_sport = local.sin_port;
    question.request.id.idiag_dport = remote.sin_port;
    question.request.id.idiag_src[0] = local.sin_addr.s_addr;
    question.request.id.idiag_dst[0] = remote.sin_addr.s_addr;
    question.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    question.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(link, &question, sizeof question, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof question)) {
        return std::nullopt;
    }
    alignas(nlmsghdr) char answer[8192];
    ssize_t length = 0;
    do {
        length = ::recv(link, answer, sizeof answer, 0);
    } while (length < 0 && errno == EINTR);
    if (length < static_cast<ssize_t>(sizeof(nlmsghdr))) {
        return std::nullopt;
    }
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    if (!NLMSG_OK(header, static_cast<unsigned>(length)) || header->nlmsg_seq != sequence) {
        return std::nullopt;
    }
    if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        if (header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT) {
            return SocketEntry{}; // the kernel knows no such socket
        }
        return std::nullopt;
    }
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        return std::nullopt;
    }
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    if (found->id.idiag_src[0] != local.sin_addr.s_addr || found->id.idiag_sport != local.sin_port ||
        found->id.idiag_dst[0] != remote.sin_addr.s_addr || found->id.idiag_dport != remote.sin_port) {
        return std::nullopt;
    }
    return SocketEntry{found->idiag_inode, static_cast<uid_t>(found->idiag_uid)};
}

// Each thread keeps its netlink socket between lookups (a connection's check would otherwise open
// and close one). A socket whose exchange failed or went out of step is closed, so that no late
// answer can be taken for a later question.
std::optional<SocketEntry> LookUpSocket(const sockaddr_in& local, const sockaddr_in& remote)
{
    struct Link
    {
        UniqueFd socket;
        std::uint32_t sequence = 0;
    };
    thread_local Link link;
    if (!link.socket) {
        link.socket.Reset(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
        if (!link.socket) {
            return std::nullopt;
        }
    }
    std::optional<SocketEntry> entry = AskKernel(link.socket.Get(), ++link.sequence, local, remote);
    if (!entry) {
        link.socket.Reset();
    }
    return entry;
}

// Sockets in TIME_WAIT and other closing states carry inode 0; only a live one counts.
SocketEntry FindSocket(const sockaddr_in& local, const sockaddr_in& remote)
{
    if (const std::optional<SocketEntry> entry = LookUpSocket(local, remote)) {
        return *entry;
    }
    return ScanSocketTable(local, remote);
}

bool ToAddress(const std::string& ip, std::uint16_t port, sockaddr_in& address)
{
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    return ::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) == 1;
}

} // namespace

std::optional<uid_t> LoopbackPeerUid(const std::string& peerIp, std::uint16_t peerPort,
                                     const std::string& localIp, std::uint16_t localPort)
{
    sockaddr_in peer{};
    sockaddr_in self{};
    if (!ToAddress(peerIp, peerPort, peer) || !ToAddress(localIp, localPort, self) ||
        (ntohl(peer.sin_addr.s_addr) >> 24) != 127) {
        return std::nullopt;
    }
    const SocketEntry entry = FindSocket(peer, self);
    if (entry.inode == 0) {
        return std::nullopt;
    }
    return entry.uid;
}

} // namespace TealProxy
