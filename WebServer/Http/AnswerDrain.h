// Sending an answer's bytes to its client under the drain deadline: in every stretch of the
// request time the answer must drain at the least rate (ArrivalWindow), else the deadline watcher
// shuts the connection down. Each send hands the socket as much as it takes at that moment (a
// whole answer, where the client keeps up) without waiting for room, and the deadline hears of
// every byte as it leaves: a large answer costs a few sends, and a client that stops reading is
// still closed on time. One Drain per answer, used by the connection's own thread.
#pragma once

#include "WebServer/Http/ArrivalWindow.h"
#include "WebServer/Http/ConnectionDeadlines.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string_view>

namespace TealProxy::HttpServer {

// What a connection needs to send answers under a deadline.
struct SendLimits
{
    ConnectionDeadlines& deadlines; // shuts a connection down at its deadline
    std::uint64_t connectionId;
    std::chrono::seconds window; // the request time
    unsigned long rate;          // bytes a second in every stretch of it
};

class Drain
{
public:
    // Starts the deadline of the connection. socket: the connection's socket, written directly
    // once what out buffers is sent; -1 when out is not a socket's stream (then written through out).
    Drain(std::ostream& out, int socket, const SendLimits& limits);
    // The connection is no longer watched.
    ~Drain();
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;

    // Sends the pieces, in order, as one stream of bytes; false once the connection failed (or
    // was shut down at its deadline).
    bool Write(std::initializer_list<std::string_view> pieces);

private:
    bool WriteToSocket(std::initializer_list<std::string_view> pieces);
    bool WriteToStream(std::initializer_list<std::string_view> pieces);
    // Waits until the socket takes more (or has failed: the next send tells).
    bool WaitForRoom() const;
    void Sent(std::size_t bytes);

    std::ostream& out_;
    int socket_;
    const SendLimits& limits_;
    ArrivalWindow window_;
    std::uint64_t sent_ = 0;
    bool streamFlushed_ = false;
};

// The connection's socket under a stream of dlib's server; -1 for any other stream.
int SocketOfStream(std::ios& stream);

} // namespace TealProxy::HttpServer
