// Noticing that a client has closed the connection of a request that waits for something (a parked
// keep-alive poll), so that what the client left waiting ends with its connection instead of
// holding a connection thread until the session ends.
#pragma once

#include <functional>

namespace TealProxy::HttpServer {

// While it lives, onHangup runs once, on a watching thread of the process, when the client of the
// connection (its socket) closes it or it fails; without a connection (-1) it never runs. The
// destructor waits for an onHangup that is running, so onHangup may use what the owner holds. A
// request's watch is made by its admission (CallAdmission::WatchHangup), which knows its socket.
class HangupWatch
{
public:
    HangupWatch(int socket, std::function<void()> onHangup);
    ~HangupWatch();
    HangupWatch(const HangupWatch&) = delete;
    HangupWatch& operator=(const HangupWatch&) = delete;

private:
    unsigned long long id_ = 0; // 0: nothing watched
};

} // namespace TealProxy::HttpServer
