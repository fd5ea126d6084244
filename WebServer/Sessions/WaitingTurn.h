// A call's place among those that wait for their turn at a session's call lock, so that no one
// browser's calls hold every connection of the server: bounded per session (Server/MaxQueuedCalls)
// and, as a waiting connection, per client address and in all (Access::WaitingConnections). Taken
// before the call waits, given back once it has its turn. While it waits, its connection is
// watched (Watch): when the client hangs up, clientGone() turns true and the waiters are woken, so
// the call leaves the line without running and its place is free again.
#pragma once

#include "WebServer/Access/ClientShares.h"
#include "WebServer/Http/HangupWatch.h"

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
    // sessionWaiting: the session's count of waiting calls; wakeWaiters: wakes the session's
    // waiting calls to look at clientGone() again (called from the hang-up watch's thread, so it
    // must not wait for the call lock). Throws HttpExceptImpl 503 when the session or the client
    // address has its bound of waiting calls.
    WaitingTurn(std::atomic<std::size_t>& sessionWaiting, const std::string& client,
                std::function<void()> wakeWaiters = {});
    ~WaitingTurn() { End(); }
    WaitingTurn(const WaitingTurn&) = delete;
    WaitingTurn& operator=(const WaitingTurn&) = delete;

    // Watches the request's connection from now on (before the call waits).
    void Watch();
    // The call has its turn (or waits no more): its place is given back and its connection no
    // longer watched.
    void End() noexcept;
    // Whether the client closed the connection while the call waited.
    const std::atomic<bool>& clientGone() const { return clientGone_; }

private:
    std::atomic<std::size_t>* sessionWaiting_ = nullptr;
    Access::ClientShare connection_;
    std::atomic<bool> clientGone_{false};
    std::function<void()> wakeWaiters_;
    std::unique_ptr<HangupWatch> hangup_;
};

// Ends a request whose client hung up while it waited: nothing runs and nobody reads the answer.
[[noreturn]] void ClientWentAway(const char* function, int line);

} // namespace TealProxy::HttpServer
