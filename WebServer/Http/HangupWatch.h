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
// calling thread's connection closes it or it fails; without a connection it never runs. A client
// that only shuts its sending side (shutdown(SHUT_WR) once its request is sent) has not hung up:
// it still waits for the answer. To tell the two apart, a watched connection whose client shut its
// side is sent one byte of urgent (out-of-band) data, which a client still there never reads in the
// stream and a closed socket answers with a reset; so a closed connection is noticed a round trip
// after its close, and one that a client first half-closes and later closes only when its answer
// is sent. The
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
