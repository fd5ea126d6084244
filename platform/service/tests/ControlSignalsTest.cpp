/*
 * Checks that a ControlSignals instance hands SIGTERM and SIGINT raised in this process to its
 * callback in the order raised, and that a second instance throws std::system_error while the
 * first exists. Destroying the instance puts back the default SIGTERM handler and allows a new
 * one.
 */
#include "platform/service/ControlSignals.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <system_error>
#include <vector>

namespace {

using Platform::Service::ControlSignals;

TEST(ControlSignalsTest, DeliversTerminationSignalsOnItsThreadAndRestoresHandlers)
{
    // The callback may run on another thread, so seen is guarded by lock and the test waits on
    // arrived for both numbers.
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<int> seen;
    {
        ControlSignals signals([&](int number) {
            std::lock_guard<std::mutex> guard(lock);
            seen.push_back(number);
            arrived.notify_one();
        });
        EXPECT_THROW(ControlSignals([](int) {}), std::system_error);
        ::raise(SIGTERM);
        ::raise(SIGINT);
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers a notify sent before the wait began; ten seconds bounds a test that
        // would otherwise hang.
        ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(10), [&] { return seen.size() == 2; }));
    }
    EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGINT}));
    struct sigaction current
    {
    };
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    // A new instance may be made once the first is gone.
    ControlSignals again([](int) {});
}

} // namespace
