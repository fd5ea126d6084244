// The sequencing state of a session's numbered calls.
#include "WebServer/Sessions/CallSequence.h"

namespace TealProxy::HttpServer {

void CallLock::lock()
{
    // Every unlock and notify wakes all waiters, and each one checks held_ again, so only one of
    // them takes the lock.
    std::unique_lock inner(inner_);
    changed_.wait(inner, [this] { return !held_; });
    held_ = true;
}

bool CallLock::try_lock()
{
    std::lock_guard inner(inner_);
    if (held_) {
        return false;
    }
    held_ = true;
    return true;
}

void CallLock::unlock()
{
    {
        std::lock_guard inner(inner_);
        held_ = false;
    }
    changed_.notify_all();
}

bool CallLock::lockUnless(const std::atomic<bool>& giveUp)
{
    std::unique_lock inner(inner_);
    changed_.wait(inner, [this, &giveUp] { return !held_ || giveUp; });
    // giveUp wins even when the lock is free at the same moment, so a request whose client has
    // gone never takes it.
    if (giveUp) {
        return false;
    }
    held_ = true;
    return true;
}

bool CallLock::park(const std::function<bool()>& woken, std::chrono::milliseconds timeout)
{
    std::unique_lock inner(inner_);
    // Gives the lock up and wakes the threads waiting for it, since one of them may be the call
    // this one waits for.
    held_ = false;
    changed_.notify_all();
    const bool wokenInTime = changed_.wait_for(inner, timeout, woken);
    // After the wake-up or time-out, another call may hold the lock: it is retaken only once free,
    // and the result still tells whether woken() answered true.
    changed_.wait(inner, [this] { return !held_; });
    held_ = true;
    return wokenInTime;
}

void CallLock::notify()
{
    {
        // Taken so that a waiter between its check and its wait cannot miss the wake-up.
        std::lock_guard inner(inner_);
    }
    changed_.notify_all();
}

void CallSequence::State::wakeParked(int state)
{
    for (const auto& [number, request] : parked) {
        request->state = state;
        request->signal();
    }
}

void CallSequence::State::releaseParked(int state)
{
    wakeParked(state);
    parked.clear();
}

std::uint32_t CallSequence::State::nextExpected(std::uint32_t n) const
{
    // Steps over numbers given up or dropped: with finished {5, 6}, nextExpected(4) gives 7.
    std::uint32_t next = n + 1;
    while (finished.count(next) != 0) {
        ++next;
    }
    return next;
}

void CallSequence::State::moveOn(std::uint32_t to, std::optional<std::uint32_t> ran)
{
    // A target not above expected changes nothing, neither the bits nor finished.
    if (to <= expected) {
        return;
    }
    // Only the last kRememberedNumbers numbers passed are kept: their bits are written over older ones.
    const std::uint32_t first =
        to - expected > kRememberedNumbers ? to - static_cast<std::uint32_t>(kRememberedNumbers) : expected;
    for (std::uint32_t n = first; n != to; ++n) {
        // Only the number `ran` gets a true bit: moveOn(5, 3) from expected 3 marks 3 as run and 4
        // as not run.
        ran_[n % kRememberedNumbers] = ran == n;
    }
    expected = to;
    // Numbers below the expected one are never stepped over again.
    finished.erase(finished.begin(), finished.lower_bound(expected));
}

bool CallSequence::State::hasRun(std::uint32_t n) const
{
    // Outside the window the bit belongs to a newer number: with expected 5000, number 900 is 4100
    // back, so it counts as not run.
    return n < expected && expected - n <= kRememberedNumbers && ran_[n % kRememberedNumbers];
}

void CallSequence::State::restart()
{
    expected = 1;
    finished.clear();
    ran_.reset();
}

CallSequence::Arrival::Arrival(CallSequence& calls, std::uint32_t incarnation, std::uint32_t number)
    : calls_(calls)
{
    std::lock_guard lock(calls_.arrivingLock_);
    // The multiset allows the same number twice; the iterator lets the destructor erase exactly
    // this entry.
    entry_ = calls_.arriving_.emplace(incarnation, number);
}

CallSequence::Arrival::~Arrival()
{
    std::lock_guard lock(calls_.arrivingLock_);
    calls_.arriving_.erase(entry_);
}

bool CallSequence::arriving(std::uint32_t incarnation, std::uint32_t from, std::uint32_t below)
{
    std::lock_guard lock(arrivingLock_);
    // Finds the lowest number of that incarnation at or above from: with (2, 7) arriving,
    // arriving(2, 5, 9) is true.
    const auto first = arriving_.lower_bound({incarnation, from});
    return first != arriving_.end() && first->first == incarnation && first->second < below;
}

std::uint32_t CallSequence::expected()
{
    std::lock_guard<CallLock> lock(lock_);
    return state_.expected;
}

std::size_t CallSequence::parkedCount()
{
    std::lock_guard<CallLock> lock(lock_);
    return state_.parked.size();
}

} // namespace TealProxy::HttpServer
