#include "WebServer/Http/HangupWatch.h"

#include "base/log/ProgramLog.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace TealProxy::HttpServer {
namespace {

thread_local int servedSocket = -1;

// One thread that polls the watched connections for the client's hang-up: a connection that fails
// (a reset, an error), or whose client closed it; a client that only shut its sending side has not
// gone (see Probe). The watched set and the calls of onHangup are guarded by one lock, so a watch
// that ends waits for its running onHangup.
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
        watched_.emplace(id, Entry{socket, std::move(onHangup), false});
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
        bool probed = false; // the client has shut its sending side, and the probe has gone out
    };

    void Wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_.Get(), &one, sizeof one);
    }

    // The client has shut its sending side (its FIN has come): it may have closed the connection,
    // or only said that its request is complete (shutdown(SHUT_WR)) and still wait for the answer.
    // Nothing on the wire tells the two apart until something is sent: a closed socket answers
    // anything sent to it with a reset. So one byte goes out as urgent (out-of-band) data, which a
    // client still reading takes out of the stream (its reads never see it) and a closed one
    // answers with a reset, which poll then reports as an error. True when the probe went out; false
    // when the connection has failed already.
    static bool Probe(int socket)
    {
        const char probe = '\n';
        return ::send(socket, &probe, 1, MSG_OOB | MSG_NOSIGNAL | MSG_DONTWAIT) == 1 || errno == EAGAIN ||
               errno == EWOULDBLOCK;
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
                    // Once probed, only a failure of the connection (the reset) is a hang-up.
                    polled.push_back(
                        pollfd{entry.socket, static_cast<short>(entry.probed ? 0 : POLLRDHUP), 0});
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
                const short events = polled[i].revents;
                if ((events & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0) {
                    continue;
                }
                // A watch that ended meanwhile is gone from the set: its socket may be another's now.
                const auto found = watched_.find(ids[i]);
                if (found == watched_.end()) {
                    continue;
                }
                Entry& entry = found->second;
                if ((events & (POLLHUP | POLLERR | POLLNVAL)) == 0 && !entry.probed && Probe(entry.socket)) {
                    entry.probed = true; // a half-close alone: still waiting for its answer
                    continue;
                }
                const std::function<void()> onHangup = std::move(entry.onHangup);
                watched_.erase(found);
                onHangup();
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

ServedConnection::ServedConnection(int socket) : previous_(servedSocket)
{
    servedSocket = socket;
}

ServedConnection::~ServedConnection()
{
    servedSocket = previous_;
}

int ServedConnection::Current()
{
    return servedSocket;
}

HangupWatch::HangupWatch(std::function<void()> onHangup)
    : id_(TheWatcher().Add(ServedConnection::Current(), std::move(onHangup)))
{
}

HangupWatch::~HangupWatch()
{
    if (id_ != 0) {
        TheWatcher().Remove(id_);
    }
}

} // namespace TealProxy::HttpServer
