// Holds a stylesheet's time limit inside a single XPath expression. libxslt checks the limit only
// between instructions (XslSafety.h), and one expression can run for hours on a small message; at
// the deadline a thread of the watchdog sets the transformation's XPath operation limit so low that
// the expression running then, and every later one, fails at its next step.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct _xmlXPathContext;

namespace TealProxy::ProxyFunctions::CustomView {

// Lives for one transformation and must end before the XPath context does. `mutex_` guards
// `finished_` and `fired_`; nothing else is locked while it is held. Made and destroyed on the
// thread that runs the transformation; Fired may be asked from that thread at any time.
class ExpressionWatchdog
{
public:
    ExpressionWatchdog(_xmlXPathContext& xpath, std::chrono::steady_clock::time_point deadline);
    ~ExpressionWatchdog();
    ExpressionWatchdog(const ExpressionWatchdog&) = delete;
    ExpressionWatchdog& operator=(const ExpressionWatchdog&) = delete;

    // The deadline passed while the transformation ran, and its expressions were stopped.
    bool Fired() const;

private:
    void Watch(_xmlXPathContext& xpath, std::chrono::steady_clock::time_point deadline);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    bool fired_ = false;
    std::thread thread_;
};

} // namespace TealProxy::ProxyFunctions::CustomView
