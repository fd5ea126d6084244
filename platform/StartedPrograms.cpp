#include "platform/StartedPrograms.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <unistd.h>

namespace Platform {
namespace {

// An engine runs one or two programs at a time; this is far more than any process needs.
constexpr std::size_t kMostPrograms = 64;

// Free entries hold 0. Lock-free, so the signal handler may read it at any moment.
std::array<std::atomic<pid_t>, kMostPrograms> g_started{};
static_assert(std::atomic<pid_t>::is_always_lock_free);

extern "C" void EndWithStartedPrograms(int signalNumber)
{
    KillStartedPrograms();
    ::_exit(128 + signalNumber);
}

} // namespace

bool RememberStartedProgram(pid_t target) noexcept
{
    for (std::atomic<pid_t>& entry : g_started) {
        pid_t free = 0;
        if (entry.compare_exchange_strong(free, target)) {
            return true;
        }
    }
    return false;
}

void ForgetStartedProgram(pid_t target) noexcept
{
    for (std::atomic<pid_t>& entry : g_started) {
        pid_t expected = target;
        if (entry.compare_exchange_strong(expected, 0)) {
            return;
        }
    }
}

void KillStartedPrograms() noexcept
{
    const int savedErrno = errno;
    for (const std::atomic<pid_t>& entry : g_started) {
        if (const pid_t target = entry.load(); target != 0) {
            ::kill(target, SIGKILL);
        }
    }
    errno = savedErrno;
}

void EndWithStartedProgramsOnSignals()
{
    struct sigaction action
    {
    };
    action.sa_handler = EndWithStartedPrograms;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&action.sa_mask, signalNumber);
    }
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            throw std::system_error(errno, std::generic_category(), "sigaction");
        }
    }
}

} // namespace Platform
