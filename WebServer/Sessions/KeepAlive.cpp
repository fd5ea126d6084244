// The keep-alive long poll of a session and the touch that keeps the watchdog away.
#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Sessions/Session.h"
#include "WebServer/Sessions/SessionClock.h"
#include "WebServer/Sessions/SessionInput.h"
#include "WebServer/Sessions/SessionTable.h"

#include <algorithm>
#include <stdexcept>

namespace TealProxy::HttpServer {
namespace {

constexpr const char* kKeepAliveFunction = "TealProxy::HttpServer::Session::keep_alive";

} // namespace

void Session::keep_alive(const std::shared_ptr<Session>& session, std::ostream& out,
                         const dlib::incoming_things& request, dlib::outgoing_things& answer)
{
    Session& s = *session;
    std::unique_lock lock(s.notifyLock_);
    if (s.keepAliveInterval_ == 0 && s.keepAliveLimit_ == 0) {
        return;
    }
    const std::uint64_t now = tickClock();
    // A value that is not a number leaves the setting as it was; a huge one is capped.
    if (const auto timer = request.queries.find("timer"); timer != request.queries.end()) {
        if (const auto period = ParseClampedUnsigned32(timer->second)) {
            s.keepAliveInterval_ = *period >> 2;
        }
    }
    if (const auto limit = request.queries.find("limit"); limit != request.queries.end()) {
        if (const auto value = ParseClampedUnsigned32(limit->second)) {
            // Each parked poll holds a connection: a huge limit must not let one session take them all.
            s.keepAliveLimit_ = std::min(*value, kMaxKeepAlivePolls);
        }
    }
    s.touch();

    if (!s.replyQueue_.empty()) {
        s.deliver(out, answer);
        return;
    }
    if (s.closed_) {
        throw HttpExceptImpl(__FILE__, __LINE__, kKeepAliveFunction, false, 400,
                             std::string("Session Aborted"));
    }

    const auto poll = std::make_shared<Suspend>(session, now, "ka");
    s.keepAlivePolls_.push_back(poll);
    while (s.keepAliveLimit_ < s.keepAlivePolls_.size()) {
        const std::shared_ptr<Suspend> oldest = s.keepAlivePolls_.front();
        s.keepAlivePolls_.pop_front();
        oldest->state = Suspend::kRecheck;
        oldest->signal();
    }

    const auto unlist = [&s, &poll] {
        s.keepAlivePolls_.erase(std::remove(s.keepAlivePolls_.begin(), s.keepAlivePolls_.end(), poll),
                                s.keepAlivePolls_.end());
    };
    // The poll leaves the set however this ends.
    struct Unlist
    {
        const decltype(unlist)& run;
        ~Unlist() { run(); }
    } unlistOnExit{unlist};

    for (;;) {
        // A reset or a close is answered even when the poll was already taken out of the set.
        if (poll->state == Suspend::kAborted) {
            throw HttpExceptImpl(__FILE__, __LINE__, kKeepAliveFunction, false, 400,
                                 std::string("Session Aborted"));
        }
        if (poll->state == Suspend::kReset) {
            answer.headers["Content-Type"] = ContentTypeText;
            answer.headers["Zul-Reset"] = "true";
            return;
        }
        if (std::find(s.keepAlivePolls_.begin(), s.keepAlivePolls_.end(), poll) == s.keepAlivePolls_.end()) {
            return;
        }
        switch (poll->state) {
        case Suspend::kWaiting:
            poll->wait(lock);
            s.scheduleAutoRecover();
            break;
        case Suspend::kRecheck:
            unlist();
            break;
        case Suspend::kAnswerQueued:
            if (s.replyQueue_.empty()) {
                poll->state = Suspend::kWaiting;
            } else {
                s.deliver(out, answer);
                poll->state = Suspend::kRecheck;
            }
            break;
        default:
            throw std::runtime_error("Should Never occur");
        }
    }
}

void Session::deliver(std::ostream& out, dlib::outgoing_things& answer)
{
    QueuedReply& reply = replyQueue_.front();
    for (const auto& [name, value] : reply.cookies) {
        answer.cookies[name] = value;
    }
    for (const auto& [name, value] : reply.headers) {
        answer.headers[name] = value;
    }
    answer.http_return = reply.status;
    out << reply.body;
    replyQueue_.pop_front();
}

void Session::touch()
{
    const std::uint64_t deadline = tickClock() + static_cast<std::uint64_t>(keepAliveInterval_.load()) * 1000;
    deadline_ = deadline;
    missedCount_ = 0;
    // Without the table lock (the caller may hold a session lock): the watchdog re-reads the
    // deadlines whenever it wakes, and is woken early only for a deadline before its own wake.
    SessionTable& table = Sessions();
    if (deadline < table.watchdogWakes.load()) {
        table.watchdogSignal.notify_all();
    }
}

bool Session::missedDeadline(std::uint64_t now)
{
    constexpr std::uint32_t kMissesBeforeAbort = 4;
    if (deadline_ >= now) {
        return false;
    }
    if (++missedCount_ >= kMissesBeforeAbort) {
        return true;
    }
    deadline_ = tickClock() + static_cast<std::uint64_t>(keepAliveInterval_.load()) * 1000;
    return false;
}

void Session::wakeKeepAlive(int state)
{
    for (const auto& poll : keepAlivePolls_) {
        poll->state = state;
        poll->signal();
    }
}

} // namespace TealProxy::HttpServer
