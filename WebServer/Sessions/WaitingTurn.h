// A call's place among those that wait for their turn at a session's call lock, so that no one
// browser's calls hold every connection of the server: bounded per session (Server/MaxQueuedCalls)
// and, as a waiting connection, per client address and in all (Access::WaitingConnections). Taken
// before the call waits, given back once it has its turn.
#pragma once

#include "WebServer/Access/ClientShares.h"

#include <atomic>
#include <cstddef>
#include <string>

namespace TealProxy::HttpServer {

// The text of the 503 answer to a request that finds no room to wait.
inline constexpr const char* kTooManyWaitingText = "Too many requests waiting. Please try again later.";

class WaitingTurn
{
public:
    // sessionWaiting: the session's count of waiting calls. Throws HttpExceptImpl 503 when the
    // session or the client address has its bound of waiting calls.
    WaitingTurn(std::atomic<std::size_t>& sessionWaiting, const std::string& client);
    ~WaitingTurn() { End(); }
    WaitingTurn(const WaitingTurn&) = delete;
    WaitingTurn& operator=(const WaitingTurn&) = delete;

    // The call has its turn (or waits no more).
    void End() noexcept;

private:
    std::atomic<std::size_t>* sessionWaiting_ = nullptr;
    Access::ClientShare connection_;
};

} // namespace TealProxy::HttpServer
