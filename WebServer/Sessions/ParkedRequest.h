// A parked request of a session: a sequenced call waiting for its turn (bound to the call lock,
// CallSequence.h) or a keep-alive poll (bound to the reply queue's lock, ReplyQueue.h). The state
// tells the waiter why it was woken. Every member is read and written under the bound lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace TealProxy::HttpServer {

class ParkedRequest
{
public:
    static constexpr int kWaiting = 0;
    static constexpr int kRecheck = 1; // polls: done
    static constexpr int kAnswerQueued = 2;
    static constexpr int kReset = 3;
    static constexpr int kAborted = 4;

    // The caller holds the bound lock. True when signalled within the time-out.
    bool waitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout);
    void wait(std::unique_lock<std::mutex>& lock);
    // The caller holds the bound lock.
    void signal();
    // Whether it was signalled since the last wait, and forgets it (for waits of another kind,
    // CallLock::park).
    bool takeSignal() { return signalled_.exchange(false); }

    int state = kWaiting;

private:
    std::condition_variable signal_;
    // Atomic: a sequenced call's wait reads it under the call lock's inner lock alone.
    std::atomic<bool> signalled_{false};
};

} // namespace TealProxy::HttpServer
