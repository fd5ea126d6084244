// The time a request body has left: every stretch of the window must bring the least rate's worth
// of bytes, however fast the bytes before came.
#include "WebServer/Http/ArrivalWindow.h"

#include <gtest/gtest.h>

namespace {

using TealProxy::HttpServer::ArrivalWindow;
using namespace std::chrono_literals;

constexpr unsigned long kRate = 1000; // bytes a second; 10000 a window of 10 s

TEST(ArrivalWindow, EveryStretchOfTheWindowMustBringItsBytes)
{
    const ArrivalWindow::Clock::time_point t0{};
    const struct
    {
        const char* what;
        std::vector<std::pair<std::chrono::milliseconds, unsigned long>> arrivals; // at, received
        std::chrono::milliseconds deadline;
    } cases[] = {
        {"fewer bytes than a window's worth: the window from the start", {{1s, 500}, {5s, 9000}}, 10s},
        {"bytes sent fast earn no time for a stall", {{1s, 1000000}}, 11s},
        {"a steady stream at twice the rate", {{2s, 4000}, {4s, 8000}, {6s, 12000}, {8s, 16000}}, 14s},
        {"a trickle after a fast start gains nothing", {{1s, 1000000}, {9s, 1000100}}, 11s},
        {"arrivals close together count as one", {{10s, 9000}, {10100ms, 11000}}, 20100ms},
    };
    for (const auto& c : cases) {
        ArrivalWindow window(t0, 10s, kRate);
        ArrivalWindow::Clock::time_point deadline{};
        for (const auto& [at, received] : c.arrivals) {
            deadline = window.Arrived(received, t0 + at);
        }
        EXPECT_EQ(deadline - t0, c.deadline) << c.what;
    }
}

} // namespace
