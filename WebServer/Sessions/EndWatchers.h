// What must stop when a session ends: the requests that work for the session without holding any
// of its locks (an upload whose body is still arriving) register a call here, and the session's
// end (kill, the watchdog's abort, a lost engine, shutdown) makes every registered call at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace TealProxy::HttpServer {

// Any thread may add, drop or end watches: `lock_` guards the registered calls and whether the
// session has ended, and the calls run under it.
class EndWatchers
{
public:
    class Watch;

    EndWatchers() = default;
    EndWatchers(const EndWatchers&) = delete;
    EndWatchers& operator=(const EndWatchers&) = delete;

    // Registers onEnd until the returned watch goes; when the session has ended already, onEnd is
    // called at once (before this returns) and nothing is registered. onEnd must not register or
    // end a watch itself: it runs under this object's lock.
    [[nodiscard]] Watch Add(std::function<void()> onEnd);
    // The session has ended: calls every registered onEnd once, and any later one at once.
    void End();

private:
    void Remove(std::uint64_t id);

    std::mutex lock_;
    std::map<std::uint64_t, std::function<void()>> watching_;
    std::uint64_t nextId_ = 1;
    bool ended_ = false;
};

// One registration; once it has gone, its call is never made (an End under way finishes first).
class EndWatchers::Watch
{
public:
    Watch() = default;
    ~Watch() { Stop(); }
    Watch(Watch&& other) noexcept;
    Watch& operator=(Watch&& other) noexcept;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void Stop() noexcept;

private:
    friend class EndWatchers;
    Watch(EndWatchers* watchers, std::uint64_t id) : watchers_(watchers), id_(id) {}

    EndWatchers* watchers_ = nullptr;
    std::uint64_t id_ = 0;
};

} // namespace TealProxy::HttpServer
