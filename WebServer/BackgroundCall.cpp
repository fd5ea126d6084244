#include "WebServer/BackgroundCall.h"

#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Common/ProxyException.h"
#include "WebServer/Common/WireProtocol.h"
#include "WebServer/Session.h"
#include "base/log/ProgramLog.h"

#include <condition_variable>

namespace TealProxy::HttpServer {
namespace {

// The process-wide background slot. A plain mutex: the start re-checks the slot with the lock
// already held instead of taking it a second time.
std::mutex backgroundLock;
std::condition_variable backgroundSignal;
std::unique_ptr<Background::Thread> runningBackgroundCall;

void LogAt(int level, const std::string& context, const std::string& text)
{
    if (ProgramLog::DebugLevel() >= level) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(context) + text);
    }
}

} // namespace

namespace Background {

Thread::Thread(std::shared_ptr<Session> session, std::string handle, std::string function,
               std::string arguments)
    : session_(std::move(session)), handle_(std::move(handle)), function_(std::move(function)),
      arguments_(std::move(arguments))
{
}

Thread::~Thread()
{
    if (worker_.joinable()) {
        worker_.join();
    }
}

void Thread::start()
{
    worker_ = std::thread([this] { thread(); });
}

void Thread::thread()
{
    const std::string context = session_->sessionIdText();
    try {
        QueuedReply reply;
        session_->setNotifyHandle(handle_);
        try {
            // No apiLock: the request that started the call holds it; the connection's exchange
            // lock keeps this call apart from the session's other engine operations.
            const std::string answer = session_->engine().call(function_, arguments_);
            reply.headers["Content-Type"] = ContentTypeJson;
            LogAt(2, context, "background processed: " + function_);
            LogAt(3, context, "answer: " + answer);
            session_->queueReply(reply, answer, false);
        } catch (const ProxyException& error) {
            reply.status = Wire::Status::kApplicationError;
            reply.headers["Content-Type"] = ContentTypeJson;
            LogAt(2, context, "background aborted: " + function_);
            LogAt(3, context, "reason: " + error.Json());
            session_->queueReply(reply, error.Json(), false);
        } catch (const std::exception& error) {
            ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(context) +
                                     "in Background::Thread::thread(): " + error.what());
            reply.status = Wire::Status::kFailure;
            reply.headers["Content-Type"] = ContentTypeText;
            session_->queueReply(reply, error.what(), false);
        }
    } catch (...) {
        // Nothing could be queued (out of memory); the slot must still be freed below.
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix(context) +
                                 "in Background::Thread::thread(): " + Wire::kUnknownException);
    }
    // The share of the session is given up before the slot is freed; when it is the last one the
    // session ends here, on this thread, with no lock held.
    std::shared_ptr<Session> session = std::move(session_);
    {
        std::lock_guard lock(backgroundLock);
        done_ = true;
    }
    backgroundSignal.notify_all();
}

void reapLocked(std::unique_lock<std::mutex>& lock)
{
    while (runningBackgroundCall) {
        if (runningBackgroundCall->done()) {
            runningBackgroundCall.reset();
            backgroundSignal.notify_all();
            break;
        }
        backgroundSignal.wait(lock);
    }
}

void startCall(std::shared_ptr<Session> session, std::string handle, std::string function,
               std::string arguments)
{
    std::unique_lock lock(backgroundLock);
    reapLocked(lock);
    auto call = std::make_unique<Thread>(std::move(session), std::move(handle), std::move(function),
                                         std::move(arguments));
    call->start();
    runningBackgroundCall = std::move(call);
}

} // namespace Background

void reapBackground()
{
    std::unique_lock lock(backgroundLock);
    Background::reapLocked(lock);
}

} // namespace TealProxy::HttpServer
