// Noticing that a client has closed the connection of a request that waits for something (a parked
// keep-alive poll), so that what the client left waiting ends with its connection instead of
// holding a connection thread until the session ends.
#pragma once

#include <functional>

namespace TealProxy::HttpServer {

// The connection the calling thread serves, named by the HTTP server for the length of a request.
class ServedConnection
{
public:
    explicit ServedConnection(int socket);
    ~ServedConnection();
    ServedConnection(const ServedConnection&) = delete;
    ServedConnection& operator=(const ServedConnection&) = delete;

    // The calling thread's connection (-1 when it serves none).
    static int Current();

private:
    int previous_;
};

// While it lives, onHangup runs once, on a watching thread of the process, when the client of the
// calling thread's connection closes it or it fails; without a connection it never runs. The
// destructor waits for an onHangup that is running, so onHangup may use what the owner holds.
class HangupWatch
{
public:
    explicit HangupWatch(std::function<void()> onHangup);
    ~HangupWatch();
    HangupWatch(const HangupWatch&) = delete;
    HangupWatch& operator=(const HangupWatch&) = delete;

private:
    unsigned long long id_ = 0; // 0: nothing watched
};

} // namespace TealProxy::HttpServer
