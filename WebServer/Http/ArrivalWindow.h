// How long the rest of a request body may take to arrive: in every stretch of the request time it
// must bring at least the least rate's worth of bytes, so bytes sent fast early earn no time for a
// stall later, and a body that stops arriving for the request time is dropped.
#pragma once

#include <chrono>
#include <deque>

namespace TealProxy::HttpServer {

class ArrivalWindow
{
public:
    using Clock = std::chrono::steady_clock;

    // start: when the request began; window: the request time; rate: the least bytes a second.
    ArrivalWindow(Clock::time_point start, Clock::duration window, unsigned long rate);

    // `received` bytes of the body have arrived by `now`: answers the time by which more must
    // have come, unless the body is whole by then.
    Clock::time_point Arrived(unsigned long received, Clock::time_point now);

private:
    struct Mark
    {
        Clock::time_point at;
        unsigned long received;
    };

    const Clock::duration window_;
    const unsigned long perWindow_; // bytes each stretch of the window must bring
    // Arrivals that may still decide the deadline, oldest first; those closer together than a
    // sixteenth of the window are merged into the later one, which only ever gives more time.
    std::deque<Mark> marks_;
};

} // namespace TealProxy::HttpServer
