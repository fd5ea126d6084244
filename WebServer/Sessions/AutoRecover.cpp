// When a session's engine saves its auto-recover copy: one interval after the last save, at the
// next wake-up of a keep-alive poll, on a thread of its own.
#include "WebServer/EngineLink/TestEngineOverride.h"
#include "WebServer/Sessions/Session.h"
#include "WebServer/Sessions/SessionClock.h"
#include "WebServer/Sessions/SessionEnvironment.h"
#include "base/log/ProgramLog.h"

#include <boost/format.hpp>

namespace TealProxy::HttpServer {
namespace {

constexpr int kDefaultIntervalMinutes = 15;
constexpr std::int64_t kMicrosecondsPerMinute = 60000000;

} // namespace

void Session::initAutoRecover()
{
    lastAutoRecoverSave_ = tickClock();
    int minutes = Environment().autoRecoverMinutes();
    if (minutes < 0) {
        minutes = kDefaultIntervalMinutes;
    }
    // Switched off stays off; the test variable only shortens a running interval.
    autoRecoverInterval_ =
        minutes == 0
            ? 0
            : TestAutoRecoverInterval().value_or(static_cast<std::int64_t>(minutes) * kMicrosecondsPerMinute);
    if (ProgramLog::DebugLevel() >= 2 && autoRecoverInterval_ != 0) {
        ProgramLog::WriteLogLine((boost::format("%1%Start auto recover file save at: %2%") %
                                  ProgramLog::MakeLogPrefix() % lastAutoRecoverSave_.load())
                                     .str());
    }
}

bool Session::isAutoRecoverDue()
{
    const std::int64_t interval = autoRecoverInterval_;
    if (interval == 0) {
        return false;
    }
    const std::uint64_t elapsed = tickClock() - lastAutoRecoverSave_;
    const bool due = elapsed >= static_cast<std::uint64_t>(interval);
    if (ProgramLog::DebugLevel() >= 2) {
        const std::string prefix = ProgramLog::MakeLogPrefix(sessionIdText_);
        ProgramLog::WriteLogLine(due ? (boost::format("%1%Perform auto recover file save now") % prefix).str()
                                     : (boost::format("%1%Time left to perform auto recover file save: %2%") %
                                        prefix % (static_cast<std::uint64_t>(interval) - elapsed))
                                           .str());
    }
    return due;
}

void Session::scheduleAutoRecover()
{
    std::lock_guard lock(autoRecoverLock_);
    if (!isAutoRecoverDue()) {
        return;
    }
    if (autoRecoverThread_.valid() &&
        autoRecoverThread_.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        return; // the previous save still runs
    }
    // The thread works on this session without a share of it: the destructor waits for it first.
    autoRecoverThread_ = std::async(std::launch::async, [this] { saveAutoRecoverNow(); });
}

void Session::saveAutoRecoverNow()
{
    const CallSequence::Hold calls = calls_.hold();
    try {
        const auto [message, saved] = engine_->saveAutoRecoverFile(sessionIdText_);
        if (saved) {
            lastAutoRecoverSave_ = tickClock();
        }
    } catch (const std::exception& error) {
        ProgramLog::WriteLogLine((boost::format("%1%Unable to save auto recovery file: %2%") %
                                  ProgramLog::MakeLogPrefix(sessionIdText_) % error.what())
                                     .str());
    }
}

} // namespace TealProxy::HttpServer
