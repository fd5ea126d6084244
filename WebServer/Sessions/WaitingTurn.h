// A call's place among those that wait for their turn at a session's call lock, so that no one
// browser's calls hold every connection of the server: bounded per session (Server/MaxQueuedCalls)
// and, as a waiting connection, per client address and in all (Access::WaitingConnections). Taken
// only by a call that must wait (one whose turn is there at once takes none), given back once it
// has its turn. While it waits (Watch), its connection is watched: when the client hangs up,
// clientGone() turns true and the waiters are woken, so the call leaves the line without running
// and its place is free again; and it holds no answer's place meanwhile (the request's
// CallAdmission), taking it back when its turn comes (Finish) before it runs.
//
// Used by the request's own thread; the hang-up watch calls wakeWaiters from its thread.
#pragma once

#include "WebServer/Access/ClientShares.h"
#include "WebServer/Http/HangupWatch.h"
#include "WebServer/Sessions/CallAdmission.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace TealProxy::HttpServer {

// The text of the 503 answer to a request that finds no room to wait.
inline constexpr const char* kTooManyWaitingText = "Too many requests waiting. Please try again later.";

class WaitingTurn
{
public:
    // sessionWaiting: the session's count of waiting calls; admission: the request's, whose
    // client's waiting places it takes; wakeWaiters: wakes the session's waiting calls to look at
    // clientGone() again (called from the hang-up watch's thread, so it must not wait for the call
    // lock). Throws HttpExceptImpl 503 when the session or the client address has its bound of
    // waiting calls.
    WaitingTurn(std::atomic<std::size_t>& sessionWaiting, CallAdmission& admission,
                std::function<void()> wakeWaiters = {});
    ~WaitingTurn() { End(); }
    WaitingTurn(const WaitingTurn&) = delete;
    WaitingTurn& operator=(const WaitingTurn&) = delete;

    // The call waits from now on: its connection is watched and its answer's place given back.
    void Watch();
    // The call waits no more: its place is given back and its connection no longer watched.
    void End() noexcept;
    // The call has its turn: End, and the answer's place taken back. Throws HttpExceptImpl 503
    // (kTooManyAnswersText) when there is no room for it: the call must not run.
    void Finish();
    // Whether the client closed the connection while the call waited.
    const std::atomic<bool>& clientGone() const { return clientGone_; }

private:
    std::atomic<std::size_t>* sessionWaiting_ = nullptr;
    CallAdmission& admission_;
    Access::ClientShare connection_;
    std::atomic<bool> clientGone_{false};
    std::function<void()> wakeWaiters_;
    std::unique_ptr<HangupWatch> hangup_;
};

// Ends a request whose client hung up while it waited: nothing runs and nobody reads the answer.
[[noreturn]] void ClientWentAway(const char* function, int line);

} // namespace TealProxy::HttpServer
