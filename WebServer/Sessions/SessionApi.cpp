// API calls of a session and the cancelling of background answers.
#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Sessions/BackgroundCall.h"
#include "WebServer/Sessions/CallAdmission.h"
#include "WebServer/Sessions/Session.h"
#include "WebServer/Sessions/SessionClock.h"
#include "WebServer/Sessions/WaitingTurn.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "proxy/json/ProxyException.h"
#include "wire/WireProtocol.h"

#include <algorithm>
#include <optional>

namespace TealProxy::HttpServer {
namespace {

constexpr const char* kCallApiFunction = "TealProxy::HttpServer::Session::callAPI";
constexpr const char* kCancelFunction = "TealProxy::HttpServer::Session::cancel";

void LogAt(int level, const std::string& context, const std::string& text)
{
    if (ProgramLog::DebugLevel() >= level) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(context) + text);
    }
}

std::optional<std::string> Query(const dlib::incoming_things& request, const std::string& name)
{
    const auto found = request.queries.find(name);
    if (found == request.queries.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Handles come back to the browser as header values, where a line break would end the header.
void CheckHandle(const std::optional<std::string>& handle, const char* name, const char* function, int line)
{
    if (handle &&
        std::any_of(handle->begin(), handle->end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) {
        throw HttpExceptImpl(__FILE__, line, function, true, 400, std::string("Invalid "), name);
    }
}

// The answer on its way, with what the log says of it.
class CountedAnswer final : public AnswerPassage
{
public:
    explicit CountedAnswer(AnswerPassage& to) : to_(to) {}

    void Begin(int status, std::size_t length) noexcept override
    {
        status_ = status;
        length_ = length;
        to_.Begin(status, length);
    }
    bool Pass(std::string_view bytes) noexcept override { return to_.Pass(bytes); }
    int Status() const { return status_; }
    std::size_t Length() const { return length_; }

private:
    AnswerPassage& to_;
    int status_ = 0;
    std::size_t length_ = 0;
};

} // namespace

CallSequence::Hold Session::holdCallsInTurn(CallAdmission& admission)
{
    CallSequence::Hold calls = calls_.tryHold();
    if (calls.owns()) {
        return calls; // its turn at once: it does not wait, and takes no waiting place
    }
    WaitingTurn turn(waitingCalls_, admission, [this] { calls_.wakeWaiters(); });
    turn.Watch();
    LogAt(2, "", "A request in session " + sessionIdText_ + " waits for its turn.");
    calls = calls_.holdUnless(turn.clientGone());
    if (!calls.owns()) {
        ClientWentAway(kCallApiFunction, __LINE__);
    }
    // What waited while the session was killed ends without running, and needs no answer's place
    // for that (which the address's other requests, its killSession among them, may need now).
    if (closed_) {
        LogRefusal(400, "session " + sessionIdText_ + " ended while the call waited for its turn");
        throw HttpExceptImpl(__FILE__, __LINE__, kCallApiFunction, false, 400,
                             std::string("Session Aborted"));
    }
    turn.Finish();
    return calls;
}

CallSequence::Hold Session::holdCallsInTurn(CallAdmission& admission, std::uint32_t incarnation,
                                            dlib::outgoing_things& answer)
{
    CallSequence::Hold calls = holdCallsInTurn(admission);
    // Checked again once the request holds the lock: a reset may have come while it waited.
    if (incarnation != incarnation_) {
        refuseIncarnation(incarnation, "was reset while the request waited for its turn", answer);
    }
    return calls;
}

void Session::callAPI(const CallSequence::Hold& calls, std::ostream& out,
                      const dlib::incoming_things& request, dlib::outgoing_things& answer,
                      CallAdmission& admission)
{
    // A call that waited while the session was killed does not reach its ended engine.
    if (closed_) {
        LogRefusal(400, "session " + sessionIdText_ + " ended while the call waited for its turn");
        throw HttpExceptImpl(__FILE__, __LINE__, kCallApiFunction, false, 400,
                             std::string("Session Aborted"));
    }
    const std::optional<std::string> function = Query(request, "func");
    if (!function) {
        throw HttpExceptImpl(__FILE__, __LINE__, kCallApiFunction, true, 404, std::string("Missing func"));
    }
    // The arguments are read where they are: a large document is not copied for the engine.
    static const std::string kNoArguments;
    const auto given = request.queries.find("args");
    const std::string& arguments = given == request.queries.end() ? kNoArguments : given->second;
    const std::optional<std::string> handle = Query(request, "hndl");
    const std::string notify = Query(request, "notify").value_or("");
    CheckHandle(handle, "hndl", kCallApiFunction, __LINE__);
    CheckHandle(notify, "notify", kCallApiFunction, __LINE__);

    LogAt(2, sessionIdText_, "func: " + ProgramLog::LoggedText(*function));
    if (handle || !notify.empty()) {
        LogAt(2, sessionIdText_, "hndl: " + handle.value_or("") + "notify: " + notify);
    }
    if (ProgramLog::DebugLevel() >= 3) {
        LogAt(3, sessionIdText_, "args: " + ProgramLog::LoggedText(arguments));
    }

    if (handle) {
        // The call's copy of its arguments outlives the request: it takes over their memory from
        // the request's own (whose copy goes with the answer written now), or is refused.
        std::optional<BodyReservation> copy = admission.MemoryBeyond(arguments.size());
        if (!copy) {
            LogRefusal(503, "no memory left for the arguments of background call '" + *function +
                                "' in session " + sessionIdText_ + " (Server/MaxBodyMemory)");
            throw HttpExceptImpl(__FILE__, __LINE__, kCallApiFunction, false, 503,
                                 std::string(kTooManyRequestsText));
        }
        Background::startCall(shared_from_this(), *handle, *function, arguments, std::move(*copy));
        calls.markCallStarted();
        answer.headers["Content-Type"] = ContentTypeText;
        out << "Started in Background";
        return;
    }

    backgroundSlot_.waitIdle();
    replies_.setHandle(notify);
    // The watchdog leaves the session alone while its call runs, however long it takes.
    deadline_ = kNoDeadline;
    // The engine's answer, or its application error's object (472), passes to the client as it
    // arrives: it needs no room beyond the block its admission holds, so a call that ran always
    // gets its answer.
    answer.headers["Content-Type"] = ContentTypeJson;
    CountedAnswer passage(admission.Passage(out, answer));
    calls.markCallStarted();
    try {
        engine_->callThrough(*function, arguments, passage);
    } catch (const ProxyException& error) {
        // An engine of this process: its error object is at hand.
        touch();
        LogAt(2, sessionIdText_, "aborted: " + *function);
        LogAt(3, sessionIdText_, "reason: " + error.Json());
        const std::string& json = error.Json();
        passage.Begin(Wire::Status::kApplicationError, json.size());
        passage.Pass(json);
        return;
    } catch (const ExplainedFailure& lost) {
        touch();
        abortIfEngineLost(lost.message());
        throw;
    } catch (...) {
        touch();
        abortIfEngineLost();
        throw;
    }
    touch();
    if (passage.Status() == Wire::Status::kApplicationError) {
        LogAt(2, sessionIdText_, "aborted: " + *function);
    } else {
        LogAt(2, sessionIdText_, "processed: " + *function);
    }
    LogAt(3, sessionIdText_, "answer: " + std::to_string(passage.Length()) + " bytes");
}

void Session::cancel(const std::shared_ptr<Session>& session, std::ostream& out,
                     const dlib::incoming_things& request, dlib::outgoing_things& answer)
{
    const std::optional<std::string> handle = Query(request, "handle");
    CheckHandle(handle, "handle", kCancelFunction, __LINE__);
    const std::string current = session->replies_.cancel(handle);
    answer.headers["Content-Type"] = ContentTypeText;
    answer.headers["Zul-Handle"] = current;
    out << "OK";
}

} // namespace TealProxy::HttpServer
