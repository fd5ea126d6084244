// The session watchdog on a thread of its own, with a stop that cannot be lost: a stop request
// that comes before the thread has begun to watch is repeated until the thread has ended.
#pragma once

#include <atomic>
#include <thread>

namespace TealProxy::HttpServer {

class WatchdogThread
{
public:
    // Starts sessionWatchdog(true) on a new thread.
    WatchdogThread();
    // Stop().
    ~WatchdogThread();
    WatchdogThread(const WatchdogThread&) = delete;
    WatchdogThread& operator=(const WatchdogThread&) = delete;

    // Ends the watchdog (which closes every session on its way out) and waits for its thread.
    void Stop();

private:
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

} // namespace TealProxy::HttpServer
