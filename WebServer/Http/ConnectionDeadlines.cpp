/*
 * Keeps the connections still receiving their request in receiving_, keyed by id, with a count per
 * address in perAddress_, both under lock_. Receiving adds an entry, first evicting one chosen by
 * RoomFor when the total or the address's share is full; Extend moves a deadline and Done drops
 * the entry. A watcher thread, started by the constructor, sleeps until the earliest deadline or
 * at most a second, forgets the expired entries and calls shutdown_ for them with the lock
 * released; Receiving likewise shuts an evicted connection outside the lock. The destructor stops
 * and joins the watcher.
 */
#include "WebServer/Http/ConnectionDeadlines.h"

#include <algorithm>
#include <vector>

namespace TealProxy::HttpServer {

// A limit of 0 is raised to 1; watcher_ is declared last, so its thread starts only after every
// other member exists.
ConnectionDeadlines::ConnectionDeadlines(Shutdown shutdown, std::size_t maxReceiving)
    : shutdown_(std::move(shutdown)), maxReceiving_(std::max<std::size_t>(maxReceiving, 1)),
      watcher_([this] { Watch(); })
{
}

ConnectionDeadlines::~ConnectionDeadlines()
{
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    signal_.notify_all();
    // Joined before the members the watcher uses are destroyed.
    watcher_.join();
}

void ConnectionDeadlines::Receiving(std::uint64_t id, Clock::time_point deadline, const std::string& address,
                                    std::size_t addressShare)
{
    std::uint64_t evicted = 0;
    bool evict = false;
    bool sooner = false;
    {
        std::lock_guard lock(lock_);
        // A deadline later than the watcher's planned wake-up needs no notify; it is seen at that
        // wake-up.
        sooner = deadline < watcherWakes_;
        // A repeated id is forgotten first, so its address is not counted twice.
        if (const auto again = receiving_.find(id); again != receiving_.end()) {
            Forget(again);
        }
        // A share of 0 counts as 1.
        if (const auto room = RoomFor(address, std::max<std::size_t>(addressShare, 1));
            room != receiving_.end()) {
            evicted = room->first;
            evict = true;
            Forget(room);
        }
        // start is taken now; RoomFor evicts the entry with the earliest start among its
        // candidates.
        receiving_[id] = {Clock::now(), deadline, address};
        ++perAddress_[address];
    }
    if (sooner) {
        signal_.notify_all();
    }
    if (evict) {
        // Shut down after the lock is released, as the class requires.
        shutdown_(evicted);
    }
}

ConnectionDeadlines::Entries::iterator ConnectionDeadlines::RoomFor(const std::string& address,
                                                                    std::size_t addressShare)
{
    const auto own = perAddress_.find(address);
    const bool ownShareFull = own != perAddress_.end() && own->second >= addressShare;
    if (!ownShareFull && receiving_.size() < maxReceiving_) {
        return receiving_.end();
    }
    // The address's own oldest; with all taken, the oldest among the addresses that hold the most
    // (so that many addresses of one each cannot pick a victim by how their names sort).
    auto chosen = receiving_.end();
    std::size_t chosenHeld = 0;
    // With a limit of 3 and entries A, A, B, a new C (share 2) evicts A's older entry, since A
    // holds 2 to B's 1; a new A evicts A's oldest because its own share is full.
    for (auto entry = receiving_.begin(); entry != receiving_.end(); ++entry) {
        if (ownShareFull && entry->second.address != address) {
            continue;
        }
        const std::size_t held = perAddress_[entry->second.address];
        if (chosen == receiving_.end() || held > chosenHeld ||
            (held == chosenHeld && entry->second.start < chosen->second.start)) {
            chosen = entry;
            chosenHeld = held;
        }
    }
    return chosen;
}

ConnectionDeadlines::Entries::iterator ConnectionDeadlines::Forget(Entries::iterator entry)
{
    const auto count = perAddress_.find(entry->second.address);
    // Addresses leave the map at zero, so perAddress_ holds only addresses with an entry.
    if (count != perAddress_.end() && --count->second == 0) {
        perAddress_.erase(count);
    }
    // Returns the next entry, so Watch can erase while it iterates.
    return receiving_.erase(entry);
}

void ConnectionDeadlines::Extend(std::uint64_t id, Clock::time_point deadline)
{
    std::lock_guard lock(lock_);
    // An id already done or evicted is ignored.
    if (const auto found = receiving_.find(id); found != receiving_.end()) {
        found->second.deadline = deadline;
    }
}

void ConnectionDeadlines::Done(std::uint64_t id)
{
    std::lock_guard lock(lock_);
    if (const auto found = receiving_.find(id); found != receiving_.end()) {
        Forget(found);
    }
}

void ConnectionDeadlines::Watch()
{
    std::unique_lock lock(lock_);
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        std::vector<std::uint64_t> expired;
        // The watcher wakes at least once a second even with no entries.
        Clock::time_point next = now + std::chrono::seconds(1);
        for (auto entry = receiving_.begin(); entry != receiving_.end();) {
            if (entry->second.deadline <= now) {
                expired.push_back(entry->first);
                // Forgotten before shutdown_, so a later Done from that connection finds nothing.
                entry = Forget(entry);
            } else {
                next = std::min(next, entry->second.deadline);
                ++entry;
            }
        }
        if (!expired.empty()) {
            lock.unlock();
            for (const std::uint64_t id : expired) {
                shutdown_(id);
            }
            lock.lock();
            // Entries may have changed while unlocked, so the scan starts over.
            continue;
        }
        watcherWakes_ = next;
        // Woken early by a notify or spuriously, the loop simply rescans.
        signal_.wait_until(lock, next);
    }
}

} // namespace TealProxy::HttpServer
