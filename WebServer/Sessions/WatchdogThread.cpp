#include "WebServer/Sessions/WatchdogThread.h"

#include "WebServer/Sessions/SessionWatchdog.h"

#include <chrono>

namespace TealProxy::HttpServer {

WatchdogThread::WatchdogThread()
    : thread_([this] {
          sessionWatchdog(true);
          ended_ = true;
      })
{
}

WatchdogThread::~WatchdogThread()
{
    Stop();
}

void WatchdogThread::Stop()
{
    if (!thread_.joinable()) {
        return;
    }
    // sessionWatchdog(false) before the thread has begun its watch would be lost: repeat it.
    while (!ended_) {
        sessionWatchdog(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
}

} // namespace TealProxy::HttpServer
