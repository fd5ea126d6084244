// The deadlines of the connections still receiving their request: a connection whose headers and
// body have not all arrived by its deadline is shut down, and when too many connections are
// receiving at once the one that started first is shut down to make room, so that slow or idle
// clients can never take every connection from the requests that complete quickly.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace TealProxy::HttpServer {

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

    // A connection starts receiving; ends at deadline unless Done comes first.
    void Receiving(std::uint64_t id, Clock::time_point deadline);
    // Moves the deadline of a receiving connection (the body's share once its length is known).
    void Extend(std::uint64_t id, Clock::time_point deadline);
    // The request has arrived whole: its connection is no longer watched.
    void Done(std::uint64_t id);

private:
    struct Entry
    {
        Clock::time_point start;
        Clock::time_point deadline;
    };
    void Watch();

    Shutdown shutdown_;
    std::size_t maxReceiving_;
    std::mutex lock_;
    std::condition_variable signal_;
    std::map<std::uint64_t, Entry> receiving_;
    // When the watcher wakes next on its own: a new deadline after it needs no wake-up call, so a
    // request costs the watcher nothing.
    Clock::time_point watcherWakes_{};
    bool stopping_ = false;
    std::thread watcher_;
};

} // namespace TealProxy::HttpServer
