/*
 * Bounds and tracks a call's place among the calls waiting for a session's call lock. The
 * constructor takes a waiting-connection share for the client and a slot in the session's waiting
 * count, and throws 503 when either bound is reached. Watch steps the request aside from its
 * admission and starts a hang-up watch that sets clientGone_ and wakes the waiters. End drops the
 * watch, the slot and the share, and Finish runs End before it steps back into the admission, so
 * the place is freed even when that step-back fails with 503.
 */
#include "WebServer/Sessions/WaitingTurn.h"

#include "WebServer/Access/ServerShares.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Http/Admission.h"

namespace TealProxy::HttpServer {
namespace {

constexpr const char* kFunction = "TealProxy::HttpServer::WaitingTurn::WaitingTurn";

// Logs the refusal and then throws; line is the caller's __LINE__, so the exception points at the
// check that failed.
[[noreturn]] void TooManyWaiting(int line, const std::string& why)
{
    LogRefusal(503, "no room for a request to wait for its turn: " + why);
    throw HttpExceptImpl(__FILE__, line, kFunction, false, 503, std::string(kTooManyWaitingText));
}

} // namespace

WaitingTurn::WaitingTurn(std::atomic<std::size_t>& sessionWaiting, const std::string& client,
                         std::function<void()> wakeWaiters)
    : connection_(Access::WaitingConnections(), client), wakeWaiters_(std::move(wakeWaiters))
{
    if (!connection_) {
        TooManyWaiting(__LINE__,
                       "the requests waiting of " + client +
                           " or of all have their bound (Server/MaxWaitingPerClient, Server/MaxWaiting)");
    }
    // fetch_add answers the count from before this call. With a bound of 4 and 4 already waiting
    // it answers 4, so the increment is undone and the call refused. sessionWaiting_ is then still
    // null, so End does not count down a second time.
    if (sessionWaiting.fetch_add(1) >= Access::MaxQueuedCalls()) {
        --sessionWaiting;
        TooManyWaiting(__LINE__, "the session's calls waiting have their bound (Server/MaxQueuedCalls)");
    }
    sessionWaiting_ = &sessionWaiting;
}

void WaitingTurn::Watch()
{
    if (Admission* admission = Admission::Current()) {
        admission->StepAside();
    }
    hangup_ = std::make_unique<HangupWatch>([this] {
        clientGone_ = true;
        if (wakeWaiters_) {
            wakeWaiters_();
        }
    });
}

void WaitingTurn::End() noexcept
{
    hangup_.reset(); // waits for a hang-up being told
    // A null pointer here means the slot was never taken or was already given back, which keeps
    // repeated End calls (Finish, then the destructor) from counting down twice.
    if (sessionWaiting_ != nullptr) {
        --*sessionWaiting_;
        sessionWaiting_ = nullptr;
    }
    connection_.Release();
}

void WaitingTurn::Finish()
{
    End();
    Admission* admission = Admission::Current();
    if (admission != nullptr && !admission->StepBack()) {
        LogRefusal(503, "a request whose turn came found no room for its answer (it did not run)");
        throw HttpExceptImpl(__FILE__, __LINE__, "TealProxy::HttpServer::WaitingTurn::Finish", false, 503,
                             std::string(kTooManyAnswersText));
    }
}

void ClientWentAway(const char* function, int line)
{
    LogRefusal(400,
               "a request whose client closed the connection while it waited for its turn (it did not run)");
    throw HttpExceptImpl(__FILE__, line, function, false, 400,
                         std::string("Request abandoned by its client"));
}

} // namespace TealProxy::HttpServer
