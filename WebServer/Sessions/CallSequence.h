// The call lock of a session and the sequencing state it guards: the number expected next, the
// calls parked until their turn, the numbers given up or dropped before their turn, and which of
// the numbers passed ran; beside them, the numbered calls on their way to the lock.
//
// The call lock runs the session's engine operations one at a time and is the first lock a
// request of the session takes: the background slot's lock, the engine connection's exchange lock
// and the reply queue's lock (ReplyQueue.h) may be taken while it is held, it never while one of
// them is. The state is reachable only through a Hold, so nothing reads or changes it unlocked.
// The numbers on their way have a lock of their own, taken with the call lock held or not, under
// which nothing else is taken.
#pragma once

#include "WebServer/Sessions/ParkedRequest.h"

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace TealProxy::HttpServer {

// The call lock itself: a lock whose waiters can be sent away while they wait (a request whose
// client has hung up), and under which a parked call releases it until it is woken. Every change
// (a release, a wake-up) wakes the waiters to check again.
class CallLock
{
public:
    void lock();
    bool try_lock();
    void unlock();
    // Waits for the lock unless giveUp is (or becomes) true, which notify() then tells: true when
    // taken, false (not taken) when given up.
    bool lockUnless(const std::atomic<bool>& giveUp);
    // The caller holds the lock: releases it until woken() answers true or the time-out passes,
    // then takes it back. True when woken() answered true. woken() is asked under a short inner
    // lock, so what it reads is set before the setter releases the call lock or calls notify().
    bool park(const std::function<bool()>& woken, std::chrono::milliseconds timeout);
    // Wakes every waiter to check again (a flag it reads has changed); never waits for the lock.
    void notify();

private:
    std::mutex inner_;
    std::condition_variable changed_;
    bool held_ = false;
};

// How many of the numbers passed a session remembers as run or not: a browser sends a number again
// soon after it was refused or its connection failed, never hundreds of calls later.
inline constexpr std::size_t kRememberedNumbers = 4096;

class CallSequence
{
public:
    struct State
    {
        // The number that runs next.
        std::uint32_t expected = 1;
        std::map<std::uint32_t, std::shared_ptr<ParkedRequest>> parked;
        // Numbers above `expected` given up or dropped before their turn: the sequence steps over
        // them when it gets there.
        std::set<std::uint32_t> finished;

        // Gives every parked call that state and wakes it.
        void wakeParked(int state);
        // Wakes every parked call with that state and forgets them all.
        void releaseParked(int state);
        // The first number above n that was not given up or dropped.
        std::uint32_t nextExpected(std::uint32_t n) const;
        // Moves `expected` on to `to` (not below it): every number passed did not run, but `ran`.
        void moveOn(std::uint32_t to, std::optional<std::uint32_t> ran = std::nullopt);
        // Whether n, a number below `expected`, ran. One given up, dropped, passed over while it
        // was missing, or older than the numbers remembered, did not (as far as anyone can tell).
        bool hasRun(std::uint32_t n) const;
        // A new incarnation: numbers count from 1 again, and nothing of the old ones counts.
        void restart();

        // Whether the call that holds the lock now has reached its engine (or the thread of its
        // background call). One refused before that did not run: its number stays due. It means
        // something only while that call holds the lock, from its sequencer's decision to its end:
        // nothing in between may release the lock.
        bool callStarted = false;

    private:
        // Bit n % kRememberedNumbers: whether n ran, for the numbers of the last kRememberedNumbers
        // below `expected`.
        std::bitset<kRememberedNumbers> ran_;
    };

    // The call lock, held for the object's life.
    class Hold
    {
    public:
        explicit Hold(CallSequence& calls) : calls_(&calls), lock_(calls.lock_) {}
        Hold(CallSequence& calls, std::try_to_lock_t tryLock) : calls_(&calls), lock_(calls.lock_, tryLock) {}
        Hold(CallSequence& calls, const std::atomic<bool>& giveUp)
            : calls_(&calls), lock_(calls.lock_, std::defer_lock)
        {
            if (calls.lock_.lockUnless(giveUp)) {
                lock_ = std::unique_lock<CallLock>(calls.lock_, std::adopt_lock);
            }
        }
        // False only for a Hold of tryHold or holdUnless that did not get the lock.
        bool owns() const { return lock_.owns_lock(); }

        State& state() { return calls_->state_; }
        // The call holding the lock is handed to its engine now: from here on it counts as run.
        void markCallStarted() const { calls_->state_.callStarted = true; }
        // Parks until the request is signalled or giveUp is set (and told with wakeWaiters), the
        // lock released meanwhile. True when woken so within the time-out.
        bool wait(ParkedRequest& request, std::chrono::milliseconds timeout, const std::atomic<bool>& giveUp)
        {
            return calls_->lock_.park([&request, &giveUp] { return request.takeSignal() || giveUp; },
                                      timeout);
        }

    private:
        CallSequence* calls_;
        std::unique_lock<CallLock> lock_;
    };

    // A numbered call waiting for the call lock (not parked): it has come, so its number is not
    // missing to the calls parked after it. Counted from its construction to its end.
    class Arrival
    {
    public:
        Arrival(CallSequence& calls, std::uint32_t incarnation, std::uint32_t number);
        ~Arrival();
        Arrival(const Arrival&) = delete;
        Arrival& operator=(const Arrival&) = delete;

    private:
        CallSequence& calls_;
        std::multiset<std::pair<std::uint32_t, std::uint32_t>>::iterator entry_;
    };
    // Whether a numbered call of that incarnation, numbered from `from` to below `below`, is on
    // its way to the call lock.
    bool arriving(std::uint32_t incarnation, std::uint32_t from, std::uint32_t below);

    // Waits for the call lock.
    [[nodiscard]] Hold hold() { return Hold(*this); }
    // The call lock when it is free now (test it with owns()).
    [[nodiscard]] Hold tryHold() { return Hold(*this, std::try_to_lock); }
    // Waits for the call lock unless giveUp is set meanwhile (test it with owns()).
    [[nodiscard]] Hold holdUnless(const std::atomic<bool>& giveUp) { return Hold(*this, giveUp); }
    // Wakes the calls waiting for the lock or parked to check their giveUp flag again.
    void wakeWaiters() { lock_.notify(); }

    // Each takes the call lock (for diagnostics and tests).
    std::uint32_t expected();
    std::size_t parkedCount();

private:
    CallLock lock_;
    State state_;
    std::mutex arrivingLock_;
    std::multiset<std::pair<std::uint32_t, std::uint32_t>> arriving_; // incarnation, number
};

} // namespace TealProxy::HttpServer
