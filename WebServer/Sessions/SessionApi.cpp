// API calls of a session and the cancelling of background answers.
#include "WebServer/Access/AccessRules.h"
#include "WebServer/Access/ServerShares.h"
#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Http/Admission.h"
#include "WebServer/Http/RequestReading.h"
#include "WebServer/Http/WebServer.h"
#include "WebServer/Sessions/BackgroundCall.h"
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

// The memory a background call's copy of its arguments holds, in the request's client's share.
std::optional<BodyReservation> BackgroundArgumentsMemory(const dlib::incoming_things& request,
                                                         std::size_t bytes)
{
    if (Admission* admission = Admission::Current()) {
        return admission->Memory().Split(bytes);
    }
    BodyReservation memory(Access::BodyMemory(), Access::ClientAddress(request));
    if (!memory.Grow(bytes)) {
        return std::nullopt;
    }
    return memory;
}

} // namespace

CallSequence::Hold Session::holdCallsInTurn(const std::string& client)
{
    CallSequence::Hold calls = calls_.tryHold();
    if (calls.owns()) {
        return calls; // its turn at once: it does not wait, and takes no waiting place
    }
    WaitingTurn turn(waitingCalls_, client, [this] { calls_.wakeWaiters(); });
    turn.Watch();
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

void Session::callAPI(const CallSequence::Hold& calls, std::ostream& out,
                      const dlib::incoming_things& request, dlib::outgoing_things& answer)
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
        std::optional<BodyReservation> copy = BackgroundArgumentsMemory(request, arguments.size());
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
    std::string result;
    // The engine's answer is read inside the request's memory (its client's share), as admitted.
    Admission* admission = Admission::Current();
    ProxyApiImpl::AnswerRoom room;
    if (admission != nullptr) {
        room = [admission](std::size_t bytes) { return admission->RoomForAnswer(bytes); };
    }
    calls.markCallStarted();
    try {
        result = engine_->callWithin(*function, arguments, room);
    } catch (const AnswerRefused&) {
        // The call has run: its answer is not replaced by a refusal, its connection is closed.
        touch();
        if (admission != nullptr) { // the only room there is
            admission->DropAnswer();
        }
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(sessionIdText_) + "'" +
                                 ProgramLog::LoggedText(*function) +
                                 "' has run; its connection is closed without the answer");
        return;
    } catch (const ProxyException& error) {
        touch();
        answer.http_return = Wire::Status::kApplicationError;
        answer.headers["Content-Type"] = ContentTypeJson;
        LogAt(2, sessionIdText_, "aborted: " + *function);
        LogAt(3, sessionIdText_, "reason: " + error.Json());
        out << error.Json();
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
    answer.headers["Content-Type"] = ContentTypeJson;
    LogAt(2, sessionIdText_, "processed: " + *function);
    if (ProgramLog::DebugLevel() >= 3) {
        LogAt(3, sessionIdText_, "answer: " + result);
    }
    WriteBody(out, std::move(result));
    touch();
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
