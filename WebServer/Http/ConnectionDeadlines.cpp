#include "WebServer/Http/ConnectionDeadlines.h"

#include <algorithm>
#include <vector>

namespace TealProxy::HttpServer {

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
    watcher_.join();
}

void ConnectionDeadlines::Receiving(std::uint64_t id, Clock::time_point deadline)
{
    std::uint64_t evicted = 0;
    bool evict = false;
    bool sooner = false;
    {
        std::lock_guard lock(lock_);
        sooner = deadline < watcherWakes_;
        if (receiving_.size() >= maxReceiving_) {
            const auto oldest =
                std::min_element(receiving_.begin(), receiving_.end(), [](const auto& a, const auto& b) {
                    return a.second.start < b.second.start;
                });
            evicted = oldest->first;
            evict = true;
            receiving_.erase(oldest);
        }
        receiving_[id] = {Clock::now(), deadline};
    }
    if (sooner) {
        signal_.notify_all();
    }
    if (evict) {
        shutdown_(evicted);
    }
}

void ConnectionDeadlines::Extend(std::uint64_t id, Clock::time_point deadline)
{
    std::lock_guard lock(lock_);
    if (const auto found = receiving_.find(id); found != receiving_.end()) {
        found->second.deadline = deadline;
    }
}

void ConnectionDeadlines::Done(std::uint64_t id)
{
    std::lock_guard lock(lock_);
    receiving_.erase(id);
}

void ConnectionDeadlines::Watch()
{
    std::unique_lock lock(lock_);
    while (!stopping_) {
        const Clock::time_point now = Clock::now();
        std::vector<std::uint64_t> expired;
        Clock::time_point next = now + std::chrono::seconds(1);
        for (auto entry = receiving_.begin(); entry != receiving_.end();) {
            if (entry->second.deadline <= now) {
                expired.push_back(entry->first);
                entry = receiving_.erase(entry);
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
            continue;
        }
        watcherWakes_ = next;
        signal_.wait_until(lock, next);
    }
}

} // namespace TealProxy::HttpServer
