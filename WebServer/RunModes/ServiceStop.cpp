// A flag under a mutex with its condition, so a stop that comes before the wait is not lost and
// a spurious wake-up does not end it.
#include "WebServer/RunModes/ServiceStop.h"

#include <condition_variable>
#include <mutex>

namespace TealProxy {

namespace {

std::mutex serviceStopMutex;
std::condition_variable serviceStopCondition;
bool serviceStopRequested = false;

} // namespace

bool SignalServiceStop()
{
    {
        std::lock_guard<std::mutex> guard(serviceStopMutex);
        serviceStopRequested = true;
    }
    serviceStopCondition.notify_all();
    return true;
}

void WaitForServiceStop()
{
    std::unique_lock<std::mutex> guard(serviceStopMutex);
    serviceStopCondition.wait(guard, [] { return serviceStopRequested; });
}

} // namespace TealProxy
