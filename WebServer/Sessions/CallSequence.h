// The call lock of a session and the sequencing state it guards: the number expected next, the
// calls parked until their turn and the numbers already done or given up.
//
// The call lock runs the session's engine operations one at a time and is the first lock a
// request of the session takes: the background slot's lock, the engine connection's exchange lock
// and the reply queue's lock (ReplyQueue.h) may be taken while it is held, it never while one of
// them is. The state is reachable only through a Hold, so nothing reads or changes it unlocked.
#pragma once

#include "WebServer/Sessions/ParkedRequest.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace TealProxy::HttpServer {

class CallSequence
{
public:
    struct State
    {
        std::uint32_t expected = 1;
        std::map<std::uint32_t, std::shared_ptr<ParkedRequest>> parked;
        std::set<std::uint32_t> finished;

        // Gives every parked call that state and wakes it.
        void wakeParked(int state);
        // Wakes every parked call with that state and forgets them all.
        void releaseParked(int state);
        // The first number above n that was not skipped or given up.
        std::uint32_t nextExpected(std::uint32_t n) const;
    };

    // The call lock, held for the object's life.
    class Hold
    {
    public:
        explicit Hold(CallSequence& calls) : calls_(&calls), lock_(calls.lock_) {}
        Hold(CallSequence& calls, std::try_to_lock_t tryLock) : calls_(&calls), lock_(calls.lock_, tryLock) {}
        // False only for a Hold of tryHold that did not get the lock.
        bool owns() const { return lock_.owns_lock(); }

        State& state() { return calls_->state_; }
        // Parks until the request is signalled, the lock released meanwhile. True when signalled
        // within the time-out.
        bool wait(ParkedRequest& request, std::chrono::milliseconds timeout)
        {
            return request.waitFor(lock_, timeout);
        }

    private:
        CallSequence* calls_;
        std::unique_lock<std::mutex> lock_;
    };

    // Waits for the call lock.
    [[nodiscard]] Hold hold() { return Hold(*this); }
    // The call lock when it is free now (test it with owns()).
    [[nodiscard]] Hold tryHold() { return Hold(*this, std::try_to_lock); }

    // Each takes the call lock (for diagnostics and tests).
    std::uint32_t expected();
    std::size_t parkedCount();

private:
    std::mutex lock_;
    State state_;
};

} // namespace TealProxy::HttpServer
