#include "WebServer/Http/HangupWatch.h"

#include "base/log/ProgramLog.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace TealProxy::HttpServer {
namespace {

// One thread that polls the watched connections for the client's hang-up. The watched set and the
// calls of onHangup are guarded by one lock, so a watch that ends waits for its running onHangup.
class Watcher
{
public:
    Watcher() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (wake_.Get() < 0) {
            ProgramLog::Log("Unable to watch connections for hang-ups: no event descriptor");
            return;
        }
        std::thread([this] { Run(); }).detach(); // lives as long as the process
    }

    unsigned long long Add(int socket, std::function<void()> onHangup)
    {
        if (socket < 0 || wake_.Get() < 0) {
            return 0;
        }
        std::lock_guard lock(lock_);
        const unsigned long long id = ++lastId_;
        watched_.emplace(id, Entry{socket, std::move(onHangup)});
        Wake();
        return id;
    }

    void Remove(unsigned long long id)
    {
        std::lock_guard lock(lock_);
        if (watched_.erase(id) != 0) {
            Wake();
        }
    }

private:
    struct Entry
    {
        int socket;
        std::function<void()> onHangup;
    };

    void Wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_.Get(), &one, sizeof one);
    }

    void Run()
    {
        std::vector<pollfd> polled;
        std::vector<unsigned long long> ids;
        for (;;) {
            polled.assign(1, pollfd{wake_.Get(), POLLIN, 0});
            ids.assign(1, 0);
            {
                std::lock_guard lock(lock_);
                for (const auto& [id, entry] : watched_) {
                    polled.push_back(pollfd{entry.socket, POLLRDHUP, 0});
                    ids.push_back(id);
                }
            }
            if (::poll(polled.data(), polled.size(), -1) < 0) {
                if (errno != EINTR) {
                    ProgramLog::Log("Watching connections for hang-ups failed");
                    return;
                }
                continue;
            }
            if ((polled[0].revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t read = ::read(wake_.Get(), &count, sizeof count);
            }
            std::lock_guard lock(lock_);
            for (std::size_t i = 1; i < polled.size(); ++i) {
                if ((polled[i].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0) {
                    continue;
                }
                // A watch that ended meanwhile is gone from the set: its socket may be another's now.
                const auto found = watched_.find(ids[i]);
                if (found != watched_.end()) {
                    const std::function<void()> onHangup = std::move(found->second.onHangup);
                    watched_.erase(found);
                    onHangup();
                }
            }
        }
    }

    UniqueFd wake_;
    std::mutex lock_;
    std::map<unsigned long long, Entry> watched_;
    unsigned long long lastId_ = 0;
};

// Never destroyed: its thread, and connection threads that still run while the process ends, use it.
Watcher& TheWatcher()
{
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): never freed, on purpose
    static Watcher* watcher = new Watcher();
    return *watcher;
}

} // namespace

HangupWatch::HangupWatch(int socket, std::function<void()> onHangup)
    : id_(TheWatcher().Add(socket, std::move(onHangup)))
{
}

HangupWatch::~HangupWatch()
{
    if (id_ != 0) {
        TheWatcher().Remove(id_);
    }
}

} // namespace TealProxy::HttpServer
