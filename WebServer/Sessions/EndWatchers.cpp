/*
 * Keeps a map from increasing ids to end calls. Add registers a call and hands back a Watch
 * holding that id, whose Stop, destructor or move-assignment removes it again. End marks the
 * session ended, runs every registered call under the lock and empties the map, so a later Add
 * runs its call at once.
 */
#include "WebServer/Sessions/EndWatchers.h"

#include <utility>

namespace TealProxy::HttpServer {

EndWatchers::Watch EndWatchers::Add(std::function<void()> onEnd)
{
    std::lock_guard lock(lock_);
    if (ended_) {
        onEnd();
        // An empty watch: it holds no pointer, so its Stop and destructor do nothing.
        return {};
    }
    const std::uint64_t id = nextId_++;
    watching_.emplace(id, std::move(onEnd));
    return {this, id};
}

void EndWatchers::End()
{
    std::lock_guard lock(lock_);
    ended_ = true;
    for (const auto& [id, onEnd] : watching_) {
        onEnd();
    }
    watching_.clear();
}

void EndWatchers::Remove(std::uint64_t id)
{
    std::lock_guard lock(lock_);
    watching_.erase(id);
}

EndWatchers::Watch::Watch(Watch&& other) noexcept
    : watchers_(std::exchange(other.watchers_, nullptr)), id_(other.id_)
{
}

EndWatchers::Watch& EndWatchers::Watch::operator=(Watch&& other) noexcept
{
    if (this != &other) {
        Stop();
        watchers_ = std::exchange(other.watchers_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

void EndWatchers::Watch::Stop() noexcept
{
    if (watchers_ != nullptr) {
        // The pointer is nulled before Remove, so a second Stop, or the destructor after Stop,
        // does nothing.
        std::exchange(watchers_, nullptr)->Remove(id_);
    }
}

} // namespace TealProxy::HttpServer
