#include "WebServer/Http/AcceptGuard.h"

#include "base/log/ProgramLog.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <utility>

// The names the linker gives the wrapped function and the wrapper.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" int __real_accept(int socket, sockaddr* address, socklen_t* length);
extern "C" int __wrap_accept(int socket, sockaddr* address, socklen_t* length);
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace TealProxy::HttpServer {
namespace {

// The pause before the caller tries again: it takes a free descriptor soon after one is freed, and
// costs next to nothing while none is.
constexpr std::chrono::milliseconds kPause{20};

std::atomic<std::uint64_t> delayed{0};
// Whether a connection waits since an accept() failed: every accept() reads it, the lock below is
// taken only then.
std::atomic<bool> anyWaits{false};

// Since when connections wait, and why (the errno of the first failure): what the log is told once
// one is taken. Guarded by its lock; a time of zero: none waits.
struct Waiting
{
    std::mutex lock;
    std::chrono::steady_clock::time_point since{};
    int error = 0;
};

Waiting& Waits()
{
    static Waiting waiting;
    return waiting;
}

bool ForWantOfRoom(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

void Delayed(int error)
{
    ++delayed;
    Waiting& waiting = Waits();
    const std::lock_guard hold(waiting.lock);
    if (waiting.since == std::chrono::steady_clock::time_point{}) {
        waiting.since = std::chrono::steady_clock::now();
        waiting.error = error;
        anyWaits = true;
    }
}

void Taken()
{
    if (!anyWaits) {
        return;
    }
    Waiting& waiting = Waits();
    std::chrono::steady_clock::time_point since;
    int error = 0;
    {
        const std::lock_guard hold(waiting.lock);
        since = std::exchange(waiting.since, {});
        error = waiting.error;
        anyWaits = false;
    }
    if (since != std::chrono::steady_clock::time_point{}) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
        ProgramLog::Log("Connections waited " + std::to_string(waited.count()) +
                        " ms to be taken: " + std::strerror(error));
    }
}

} // namespace

std::uint64_t AcceptsDelayed()
{
    return delayed;
}

} // namespace TealProxy::HttpServer

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __wrap_accept(int socket, sockaddr* address, socklen_t* length)
{
    const int accepted = __real_accept(socket, address, length);
    if (accepted >= 0) {
        TealProxy::HttpServer::Taken();
        return accepted;
    }
    const int error = errno;
    if (!TealProxy::HttpServer::ForWantOfRoom(error)) {
        return accepted;
    }
    TealProxy::HttpServer::Delayed(error);
    std::this_thread::sleep_for(TealProxy::HttpServer::kPause);
    errno = EINTR;
    return -1;
}
