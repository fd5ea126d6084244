// The keep-alive long poll of a session and the touch that keeps the watchdog away.
#include "WebServer/Access/AccessRules.h"
#include "WebServer/Access/ServerShares.h"
#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Http/Admission.h"
#include "WebServer/Http/HangupWatch.h"
#include "WebServer/Sessions/Session.h"
#include "WebServer/Sessions/SessionClock.h"
#include "WebServer/Sessions/SessionEnvironment.h"
#include "WebServer/Sessions/SessionInput.h"
#include "WebServer/Sessions/SessionTable.h"
#include "WebServer/Sessions/WaitingTurn.h"
#include "base/log/ProgramLog.h"

#include <algorithm>
#include <optional>

namespace TealProxy::HttpServer {
namespace {

constexpr const char* kKeepAliveFunction = "TealProxy::HttpServer::Session::keep_alive";

// The period a browser's "timer" (milliseconds) is taken for: at most the longest a browser may ask
// for, so that a session whose browser has gone is reaped like any idle one, and at least the
// shortest that lets a browser still there poll in time (a browser counting in seconds sends a
// number a thousand times too small). A raised period is logged when it changes the session's.
std::uint32_t KeepAlivePeriod(const Session& session, std::uint32_t asked)
{
    const std::int64_t most = Access::MaxKeepAlivePeriod().count();
    const std::int64_t least = std::min<std::int64_t>(Environment().minKeepAlivePeriod().count(), most);
    const std::int64_t period = std::clamp<std::int64_t>(asked, least, most);
    if (asked < least && session.keepAliveInterval() != static_cast<std::uint32_t>(period) / 4) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() +
                                 "Keep-alive period (\"timer\", in milliseconds) of " +
                                 std::to_string(asked) + " ms asked in session " + session.sessionIdText() +
                                 " is below the shortest of " + std::to_string(least) +
                                 " ms: " + std::to_string(least) + " ms are used");
    }
    return static_cast<std::uint32_t>(period);
}

} // namespace

void Session::keep_alive(const std::shared_ptr<Session>& session, std::ostream& out,
                         const dlib::incoming_things& request, dlib::outgoing_things& answer)
{
    Session& s = *session;
    // A value that is not a number leaves the setting as it was; a number is kept within bounds.
    std::optional<std::uint32_t> timer;
    if (const auto given = request.queries.find("timer"); given != request.queries.end()) {
        timer = ParseClampedUnsigned32(given->second);
        if (timer) {
            timer = KeepAlivePeriod(s, *timer);
        }
    }
    std::optional<std::uint32_t> limit;
    if (const auto given = request.queries.find("limit"); given != request.queries.end()) {
        limit = ParseClampedUnsigned32(given->second);
    }
    if (!s.replies_.applyPollSettings(timer, limit)) {
        return;
    }
    s.touch();

    // A parked poll holds a connection: one address gets only its share of those, and a poll ends
    // as soon as its client closes the connection. It holds no answer's place while parked, and
    // takes it back before it takes an answer from the queue, so no answer is lost to a refusal.
    Access::ClientShare waiting;
    const std::string client = Access::ClientAddress(request);
    Admission* admission = Admission::Current();
    const PollRoom room{[&] {
                            waiting = Access::ClientShare(Access::WaitingConnections(), client);
                            if (waiting && admission != nullptr) {
                                admission->StepAside();
                            }
                            return static_cast<bool>(waiting);
                        },
                        [&] {
                            waiting.Release();
                            return admission == nullptr || admission->StepBack();
                        }};
    const auto parked = std::make_shared<ParkedRequest>();
    const HangupWatch hangup([&s, parked] { s.replies_.endPoll(*parked); });
    switch (s.replies_.poll(
        out, answer, [&s] { s.scheduleAutoRecover(); }, parked, room)) {
    case ReplyQueue::PollEnd::kNoRoomToWait:
        LogRefusal(503, "no room for " + client + " to park a keep-alive poll of session " +
                            s.sessionIdText() + " (Server/MaxWaitingPerClient, Server/MaxWaiting)");
        throw HttpExceptImpl(__FILE__, __LINE__, kKeepAliveFunction, false, 503,
                             std::string(kTooManyWaitingText));
    case ReplyQueue::PollEnd::kNoRoomToAnswer:
        LogRefusal(503, "no room for the answer of a keep-alive poll of session " + s.sessionIdText() +
                            "; the answer stays for the next poll");
        throw HttpExceptImpl(__FILE__, __LINE__, kKeepAliveFunction, false, 503,
                             std::string(kTooManyAnswersText));
    case ReplyQueue::PollEnd::kAborted:
        LogRefusal(400, "a keep-alive poll of session " + s.sessionIdText() + ", which has ended");
        throw HttpExceptImpl(__FILE__, __LINE__, kKeepAliveFunction, false, 400,
                             std::string("Session Aborted"));
    case ReplyQueue::PollEnd::kReset:
        answer.headers["Content-Type"] = ContentTypeText;
        answer.headers["Zul-Reset"] = "true";
        return;
    case ReplyQueue::PollEnd::kAnswered:
    case ReplyQueue::PollEnd::kEmpty:
        return;
    }
}

void Session::touch()
{
    const std::uint64_t deadline =
        tickClock() + static_cast<std::uint64_t>(replies_.keepAliveInterval()) * 1000;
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
    deadline_ = tickClock() + static_cast<std::uint64_t>(replies_.keepAliveInterval()) * 1000;
    return false;
}

} // namespace TealProxy::HttpServer
