/*
 * Answers session times in microseconds of the steady clock. If a test has stored a replacement
 * function, every later call returns that function's value instead.
 */
#include "WebServer/Sessions/SessionClock.h"

#include <atomic>
#include <chrono>

namespace TealProxy::HttpServer {
namespace {

std::atomic<std::uint64_t (*)()> testClock{nullptr};

} // namespace

std::uint64_t tickClock()
{
    // Acquire pairs with the release store, so a replacement function is fully visible before it
    // is called.
    if (const auto clock = testClock.load(std::memory_order_acquire)) {
        return clock();
    }
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void SetTickClockForTesting(std::uint64_t (*clock)())
{
    testClock.store(clock, std::memory_order_release);
}

} // namespace TealProxy::HttpServer
