// One HTTP client connection held open by a test: connected from a loopback address of its
// choice (the whole of 127.0.0.0/8 reaches a loopback server, so a test can play several client
// addresses), it sends what the test gives it and reads the server's answer as it comes, so a test
// can see whether and when the server answers or closes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace E2e {

// One socket of the machine's IPv4 table (/proc/net/tcp): its addresses as the table prints them
// ("0100007F:1F90": the address as stored, then the port), its state ("01" established, "08" closed
// by the peer and not yet by itself), the bytes its peer has not yet taken (send queue) and the
// bytes waiting in its receive queue.
struct TcpSocket
{
    std::string local;
    std::string remote;
    std::string state;
    unsigned long sendQueue = 0;
    unsigned long receiveQueue = 0;

    std::uint16_t LocalPort() const { return PortOf(local); }
    std::uint16_t RemotePort() const { return PortOf(remote); }
    static std::uint16_t PortOf(const std::string& address);
};
std::vector<TcpSocket> TcpSockets();

class ClientConnection
{
public:
    // Connects from the address `from` to 127.0.0.1:port and sends `start`; throws
    // std::runtime_error when it cannot connect.
    ClientConnection(std::uint16_t port, const char* from, const std::string& start);
    ~ClientConnection() { Close(); }
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    // Sends more; stops quietly once the server has closed (what it answered is still read).
    void Send(const std::string& bytes);
    void Close();
    // Shuts the sending side only (shutdown(SHUT_WR)): the request is complete, the answer still read.
    void HalfClose();
    // Closes with a reset instead of the orderly end (SO_LINGER of 0), as a client that aborts does.
    void Reset();

    // The status of the answer once the server has sent it and closed the connection; 0 when that
    // did not happen within the time (0: what has arrived), -1 when the server closed without an answer.
    int StatusWithin(std::chrono::milliseconds limit);
    // Whether the server closed the connection within the time (whatever it sent before).
    bool ClosedWithin(std::chrono::milliseconds limit) { return ReadToEnd(limit); }
    // A header of the answer read so far, by its name as the server writes it ("" when absent).
    std::string Header(const std::string& name) const;
    // The bytes of the answer read so far, head and body.
    std::size_t ReceivedBytes() const { return received_.size(); }
    // The body of the answer read so far ("" before its head has ended).
    std::string Body() const;
    // The bytes the server has sent that wait unread on this side (none read by asking).
    std::size_t BytesWaiting() const;
    // The status of the answer whose head waits unread on this side, without reading it (so an
    // answer the client does not take stays so); 0 before its status line has arrived.
    int PeekedStatus() const;
    // Whether the server has read every byte sent so far and keeps the connection open: nothing
    // waits in this side's send queue, nor in the receive queue of the server's end of this
    // loopback connection (the machine's socket table), which is still established.
    bool ReadByServer() const;

private:
    bool ReadToEnd(std::chrono::milliseconds limit);

    int fd_ = -1;
    bool ended_ = false;
    std::string received_;
};

} // namespace E2e
