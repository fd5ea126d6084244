#include "WebServer/Http/ArrivalWindow.h"

namespace TealProxy::HttpServer {

ArrivalWindow::ArrivalWindow(Clock::time_point start, Clock::duration window, unsigned long rate)
    : window_(window), perWindow_(static_cast<unsigned long>(
                           rate * std::chrono::duration_cast<std::chrono::duration<double>>(window).count())),
      marks_{{start, 0}}
{
}

ArrivalWindow::Clock::time_point ArrivalWindow::Arrived(unsigned long received, Clock::time_point now)
{
    if (marks_.size() > 1 && now - marks_.back().at < window_ / 16) {
        marks_.back() = {now, received};
    } else {
        marks_.push_back({now, received});
    }
    // Without further bytes, the stretch that fails first starts at the first arrival after which
    // fewer than perWindow_ bytes have come; the arrivals before it can never matter again.
    while (marks_.size() > 1 && received - marks_.front().received >= perWindow_) {
        marks_.pop_front();
    }
    return marks_.front().at + window_;
}

} // namespace TealProxy::HttpServer
