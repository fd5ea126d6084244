// The deadlines of the connections still receiving their request: a connection whose headers and
// body have not all arrived by its deadline is shut down, and when too many connections are
// receiving at once one that started early is shut down to make room, so that slow or idle
// clients can never take every connection from the requests that complete quickly. Each client
// address has a share: one beyond it makes room among that address's own connections, and when
// all are taken the room is made among the connections of the address that holds the most, so
// that one address's flood never closes another's request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace TealProxy::HttpServer {

// The connection threads call it as their requests arrive, and a watcher thread of its own shuts
// down what is late: `lock_` guards the receiving connections, their counts per address and the
// watcher's wake-up time, and no connection is shut down while it is held.
class ConnectionDeadlines
{
public:
    using Clock = std::chrono::steady_clock;
    using Shutdown = std::function<void(std::uint64_t connectionId)>;

    // shutdown ends a connection's socket (its pending read then fails). At most maxReceiving
    // connections receive at once.
    ConnectionDeadlines(Shutdown shutdown, std::size_t maxReceiving);
    // Stops the watching thread.
    ~ConnectionDeadlines();
    ConnectionDeadlines(const ConnectionDeadlines&) = delete;
    ConnectionDeadlines& operator=(const ConnectionDeadlines&) = delete;

    // A connection of the client `address` starts receiving; ends at deadline unless Done comes
    // first. The address holds at most addressShare connections here.
    void Receiving(std::uint64_t id, Clock::time_point deadline, const std::string& address,
                   std::size_t addressShare);
    // The same for a connection counted in all only.
    void Receiving(std::uint64_t id, Clock::time_point deadline)
    {
        Receiving(id, deadline, std::string(), maxReceiving_);
    }
    // Moves the deadline of a receiving connection (the body's share once its length is known).
    void Extend(std::uint64_t id, Clock::time_point deadline);
    // The request has arrived whole: its connection is no longer watched.
    void Done(std::uint64_t id);

private:
    struct Entry
    {
        Clock::time_point start;
        Clock::time_point deadline;
        std::string address;
    };
    using Entries = std::map<std::uint64_t, Entry>;
    void Watch();
    // The connection to shut down to make room for one more of address (the caller holds lock_);
    // receiving_.end() when there is room.
    Entries::iterator RoomFor(const std::string& address, std::size_t addressShare);
    // Takes the entry out of receiving_ and out of its address's count (the caller holds lock_).
    Entries::iterator Forget(Entries::iterator entry);

    Shutdown shutdown_;
    std::size_t maxReceiving_;
    std::mutex lock_;
    std::condition_variable signal_;
    Entries receiving_;
    std::map<std::string, std::size_t> perAddress_; // addresses with a connection receiving
    // When the watcher wakes next on its own: a new deadline after it needs no wake-up call, so a
    // request costs the watcher nothing.
    Clock::time_point watcherWakes_{};
    bool stopping_ = false;
    std::thread watcher_;
};

} // namespace TealProxy::HttpServer
