// The wait primitive of parked requests.
#include "WebServer/Sessions/ParkedRequest.h"

namespace TealProxy::HttpServer {

bool ParkedRequest::waitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout)
{
    // The predicate covers a signal sent before the wait began and spurious wake-ups; the result
    // is false only on time-out.
    const bool signalled = signal_.wait_for(lock, timeout, [this] { return signalled_.load(); });
    // Clearing the flag makes the next wait block until a new signal.
    signalled_ = false;
    return signalled;
}

void ParkedRequest::wait(std::unique_lock<std::mutex>& lock)
{
    signal_.wait(lock, [this] { return signalled_.load(); });
    signalled_ = false;
}

void ParkedRequest::signal()
{
    signalled_ = true;
    signal_.notify_all();
}

} // namespace TealProxy::HttpServer
