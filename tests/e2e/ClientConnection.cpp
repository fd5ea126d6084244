/*
 * Drives one loopback TCP client for end-to-end tests. The constructor binds to the chosen source
 * address, connects and sends the first bytes, and Send, HalfClose, Reset and Close then act on
 * that one descriptor. ReadToEnd collects what the server sends into received_ until the server
 * closes, and StatusWithin, Header and Body parse that buffer. BytesWaiting and PeekedStatus look
 * at unread data without taking it. ReadByServer finds the server's end of this connection among
 * the rows TcpSockets parses from /proc/net/tcp.
 */
#include "tests/e2e/ClientConnection.h"

#include <arpa/inet.h>
#include <cstdio>
#include <fstream>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace E2e {

ClientConnection::ClientConnection(std::uint16_t port, const char* from, const std::string& start)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding first fixes the source address; its port stays 0, so the kernel picks one.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
        ::connect(fd_, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        // A throwing constructor runs no destructor, so the descriptor is closed here.
        Close();
        throw std::runtime_error("connect failed");
    }
    Send(start);
}

void ClientConnection::Send(const std::string& bytes)
{
    for (std::size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error rather than raise SIGPIPE in
        // the test process; the loop resends what a partial send left.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

void ClientConnection::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        // -1 marks the connection closed, so a second Close and the destructor do nothing.
        fd_ = -1;
    }
}

void ClientConnection::HalfClose()
{
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_WR);
    }
}

void ClientConnection::Reset()
{
    if (fd_ >= 0) {
        // Lingering on with a time of 0 makes close drop unsent data and send a reset.
        const linger abort{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    Close();
}

int ClientConnection::StatusWithin(std::chrono::milliseconds limit)
{
    if (!ReadToEnd(limit)) {
        return 0;
    }
    // The code sits at offsets 9 to 11: "HTTP/1.0 404 Not Found" gives "404", so at least 12 bytes
    // are needed.
    if (!received_.starts_with("HTTP/1.") || received_.size() < 12) {
        return -1;
    }
    return std::stoi(received_.substr(9, 3));
}

std::string ClientConnection::Header(const std::string& name) const
{
    // The leading CRLF keeps the status line from matching, and the name must match letter for
    // letter.
    const std::size_t at = received_.find("\r\n" + name + ": ");
    if (at == std::string::npos) {
        return {};
    }
    // Skips the CRLF, the name and ": ": for "\r\nAllow: GET" found at 0, the value starts at 9.
    const std::size_t start = at + name.size() + 4;
    return received_.substr(start, received_.find("\r\n", start) - start);
}

std::string ClientConnection::Body() const
{
    const std::size_t end = received_.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : received_.substr(end + 4);
}

std::size_t ClientConnection::BytesWaiting() const
{
    int waiting = 0;
    if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &waiting) != 0 || waiting < 0) {
        return 0;
    }
    return static_cast<std::size_t>(waiting);
}

int ClientConnection::PeekedStatus() const
{
    std::string head(12, '\0');
    // MSG_PEEK leaves the bytes queued; MSG_DONTWAIT makes an empty queue return -1, which gives
    // 0.
    const ssize_t n = fd_ < 0 ? -1 : ::recv(fd_, head.data(), head.size(), MSG_PEEK | MSG_DONTWAIT);
    if (n < static_cast<ssize_t>(head.size()) || !head.starts_with("HTTP/1.")) {
        return 0;
    }
    return std::stoi(head.substr(9, 3));
}

bool ClientConnection::ReadByServer() const
{
    int unsent = 0;
    sockaddr_in own{};
    sockaddr_in peer{};
    socklen_t ownLength = sizeof own;
    socklen_t peerLength = sizeof peer;
    // Bytes still in this side's send queue mean the server's end has not taken all of them.
    if (fd_ < 0 || ::ioctl(fd_, SIOCOUTQ, &unsent) != 0 || unsent != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0 ||
        ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
        return false;
    }
    // The server's end: its local address is this side's peer, its remote one this side. Addresses
    // as the table prints them, "%08X:%04X" of the address as stored and the port.
    const auto named = [](const sockaddr_in& address) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X:%04X", address.sin_addr.s_addr, ntohs(address.sin_port));
        return std::string(text);
    };
    const std::string serverEnd = named(peer);
    const std::string clientEnd = named(own);
    for (const TcpSocket& socket : TcpSockets()) {
        if (socket.local == serverEnd && socket.remote == clientEnd) {
            // The first row with both ends decides: "01" is established.
            return socket.state == "01" && socket.receiveQueue == 0;
        }
    }
    return false;
}

std::vector<TcpSocket> TcpSockets()
{
    std::vector<TcpSocket> sockets;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // the column names
    while (std::getline(table, line)) {
        // "  sl  local_address rem_address   st tx_queue:rx_queue ..."
        std::istringstream fields(line);
        std::string slot;
        std::string queues;
        TcpSocket socket;
        fields >> slot >> socket.local >> socket.remote >> socket.state >> queues;
        const std::size_t colon = queues.find(':');
        // Rows not in the address:port and tx:rx forms are dropped, not parsed.
        if (colon != std::string::npos && socket.local.find(':') != std::string::npos &&
            socket.remote.find(':') != std::string::npos) {
            // The queues are hex: "00000000:0000001A" gives a receive queue of 26.
            socket.sendQueue = std::stoul(queues.substr(0, colon), nullptr, 16);
            socket.receiveQueue = std::stoul(queues.substr(colon + 1), nullptr, 16);
            sockets.push_back(std::move(socket));
        }
    }
    return sockets;
}

std::uint16_t TcpSocket::PortOf(const std::string& address)
{
    // The port follows the colon in hex: "0100007F:1F90" gives 8080.
    return static_cast<std::uint16_t>(std::stoul(address.substr(address.find(':') + 1), nullptr, 16));
}

bool ClientConnection::ReadToEnd(std::chrono::milliseconds limit)
{
    // Once the server has closed, later calls return at once.
    if (ended_) {
        return true;
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() < 0) {
            return false; // a limit of 0 still takes what has arrived
        }
        pollfd wait{fd_, POLLIN, 0};
        // A poll that times out goes back to the time check, which ends the wait.
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // 0 is the orderly end and an error counts as the end too; ended_ keeps either.
        if (n <= 0) {
            ended_ = true;
            return true;
        }
        received_.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace E2e
