#include "WebServer/Sessions/BackgroundCall.h"

#include "WebServer/Access/ServerShares.h"
#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Sessions/Session.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "proxy/json/ProxyException.h"
#include "wire/WireProtocol.h"

#include <thread>

namespace TealProxy::HttpServer {
namespace {

// How many background calls run in the process, for reapBackground alone: no call waits on it.
std::mutex countLock;
std::condition_variable countSignal;
int runningCalls = 0;

void LogAt(int level, const std::string& context, const std::string& text)
{
    if (ProgramLog::DebugLevel() >= level) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(context) + text);
    }
}

// Runs the call and queues its answer. The engine's answer is read in `memory` beside the
// arguments; both (and the memory they hold in the client's share) go once the engine has
// answered, before the answer's memory is taken for the queue.
void RunCall(Session& session, const std::string& handle, const std::string& function, std::string& arguments,
             BodyReservation& memory)
{
    const std::string context = session.sessionIdText();
    const auto dropArguments = [&] {
        arguments = std::string();
        memory.Release();
    };
    try {
        QueuedReply reply;
        session.replies().setHandle(handle);
        try {
            // No call lock: the request that started the call holds it; the connection's exchange
            // lock keeps this call apart from the session's other engine operations.
            // Read inside the memory the call holds in its client's share, beside its arguments.
            const std::string answer = session.engine().callWithin(
                function, arguments, [&memory](std::size_t bytes) { return memory.Grow(bytes); });
            dropArguments();
            reply.headers["Content-Type"] = ContentTypeJson;
            LogAt(2, context, "background processed: " + function);
            LogAt(3, context, "answer: " + answer);
            session.replies().queue(reply, answer, false);
        } catch (const AnswerRefused&) {
            // The call has run: the browser learns that it ended, as a failure under its handle,
            // never as a refusal it might try again.
            dropArguments();
            ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(context) + "background call '" +
                                     ProgramLog::LoggedText(function) + "' (" +
                                     ProgramLog::LoggedText(handle) +
                                     ") has run; its answer was dropped and its handle answered as failed");
            reply.status = Wire::Status::kFailure;
            reply.headers["Content-Type"] = ContentTypeText;
            session.replies().queue(reply, kAnswerDroppedText, false);
        } catch (const ProxyException& error) {
            dropArguments();
            reply.status = Wire::Status::kApplicationError;
            reply.headers["Content-Type"] = ContentTypeJson;
            LogAt(2, context, "background aborted: " + function);
            LogAt(3, context, "reason: " + error.Json());
            session.replies().queue(reply, error.Json(), false);
        } catch (const std::exception& error) {
            dropArguments();
            ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(context) +
                                     "in Background::Thread::thread(): " + error.what());
            reply.status = Wire::Status::kFailure;
            reply.headers["Content-Type"] = ContentTypeText;
            session.replies().queue(reply, error.what(), false);
            const auto* explained = dynamic_cast<const ExplainedFailure*>(&error);
            session.abortIfEngineLost(explained != nullptr ? explained->message() : std::string());
        }
    } catch (...) {
        // Nothing could be queued (out of memory); the slot must still be freed.
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(context) +
                                 "in Background::Thread::thread(): " + Wire::kUnknownException);
    }
}

void CountCall(int change)
{
    {
        std::lock_guard lock(countLock);
        runningCalls += change;
    }
    countSignal.notify_all();
}

} // namespace

namespace Background {

void Slot::waitIdle()
{
    std::unique_lock lock(lock_);
    signal_.wait(lock, [this] { return !running_; });
}

bool Slot::idle()
{
    std::lock_guard lock(lock_);
    return !running_;
}

void Slot::acquire()
{
    std::unique_lock lock(lock_);
    signal_.wait(lock, [this] { return !running_; });
    running_ = true;
}

void Slot::release()
{
    {
        std::lock_guard lock(lock_);
        running_ = false;
    }
    signal_.notify_all();
}

void startCall(std::shared_ptr<Session> session, std::string handle, std::string function,
               std::string arguments, BodyReservation memory)
{
    Slot& slot = session->backgroundSlot();
    slot.acquire();
    // The answers a browser leaves uncollected are bounded: no room, no new call.
    if (!session->replies().hasRoom()) {
        slot.release();
        LogRefusal(503, "background call '" + function + "' of session " + session->sessionIdText() +
                            ": the answers waiting for its keep-alive polls have their bound "
                            "(Server/MaxQueuedAnswers, Server/MaxQueuedAnswerMemory)");
        throw HttpExceptImpl(__FILE__, __LINE__, "TealProxy::HttpServer::Background::startCall", false, 503,
                             std::string(kAnswersWaitingText));
    }
    CountCall(1);
    try {
        std::thread([session = std::move(session), handle = std::move(handle), function = std::move(function),
                     arguments = std::move(arguments), memory = std::move(memory)]() mutable {
            RunCall(*session, handle, function, arguments, memory);
            session->backgroundSlot().release();
            // The share of the session goes before the count falls; when it is the last one the
            // session ends here, on this thread, with no lock held.
            session.reset();
            CountCall(-1);
        }).detach();
    } catch (...) {
        slot.release();
        CountCall(-1);
        throw;
    }
}

} // namespace Background

void reapBackground()
{
    std::unique_lock lock(countLock);
    countSignal.wait(lock, [] { return runningCalls == 0; });
}

} // namespace TealProxy::HttpServer
