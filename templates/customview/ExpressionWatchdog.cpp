#include "templates/customview/ExpressionWatchdog.h"

#include <atomic>
#include <libxml/xpath.h>

namespace TealProxy::ProxyFunctions::CustomView {

ExpressionWatchdog::ExpressionWatchdog(xmlXPathContext& xpath, std::chrono::steady_clock::time_point deadline)
    : thread_([this, &xpath, deadline] { Watch(xpath, deadline); })
{
}

ExpressionWatchdog::~ExpressionWatchdog()
{
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool ExpressionWatchdog::Fired() const
{
    const std::lock_guard lock(mutex_);
    return fired_;
}

void ExpressionWatchdog::Watch(xmlXPathContext& xpath, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    if (wake_.wait_until(lock, deadline, [this] { return finished_; })) {
        return;
    }
    fired_ = true;
    // libxml2 reads the limit through the context at every step of an evaluation and, once it is
    // set, counts the steps against it: with a limit of one the running expression fails at its
    // next step ("Operation limit exceeded"), and so does every expression after it. The word is
    // aligned and stored whole, so the evaluating thread sees either value.
    std::atomic_ref<unsigned long>(xpath.opLimit).store(1, std::memory_order_relaxed);
}

} // namespace TealProxy::ProxyFunctions::CustomView
