// Self-pipe from the signal handler to the control thread.
#include "platform/service/ControlSignals.h"

#include "platform/FdWrite.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace Platform::Service {
namespace {

// Write end of the active instance's pipe; -1 while none is active.
std::atomic<int> activeWriteFd{-1};

// Byte that tells the thread to end; signal numbers are never 0.
constexpr unsigned char kQuit = 0;

// Runs inside the signal handler, so it only loads an atomic and calls write; errno is restored so
// the interrupted code sees no change.
extern "C" void OnControlSignal(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = activeWriteFd.load();
    if (fd >= 0) {
        // The signal number travels as one byte through the pipe to Run, which hands it to the
        // handler.
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] ssize_t ignored = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

ControlSignals::ControlSignals(Handler handler) : handler_(std::move(handler))
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    readFd_ = ends[0];
    writeFd_ = ends[1];
    int expected = -1;
    // Succeeds only while the slot holds -1, which keeps one instance per process; a second
    // constructor finds this instance's descriptor there and fails with EBUSY.
    if (!activeWriteFd.compare_exchange_strong(expected, writeFd_)) {
        ::close(readFd_);
        ::close(writeFd_);
        throw std::system_error(EBUSY, std::generic_category(), "control signals already taken");
    }
    try {
        // The thread starts before the handlers are installed, so a failure here leaves no
        // handlers to undo.
        thread_ = std::thread(&ControlSignals::Run, this);
    } catch (...) {
        // Frees the slot again so a later instance can be made.
        activeWriteFd.store(-1);
        ::close(readFd_);
        ::close(writeFd_);
        throw;
    }
    struct sigaction action
    {
    };
    action.sa_handler = OnControlSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals in other threads resume instead of
    // failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &oldTerm_);
    ::sigaction(SIGINT, &action, &oldInt_);
}

ControlSignals::~ControlSignals()
{
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
    ::sigaction(SIGINT, &oldInt_, nullptr);
    // Cleared after the old handlers are back and before the quit byte is written; the pipe keeps
    // its order, so signal bytes already written reach the handler before the thread sees the quit
    // byte.
    activeWriteFd.store(-1);
    const unsigned char quit = kQuit;
    WriteAll(writeFd_, reinterpret_cast<const char*>(&quit), 1);
    thread_.join();
    ::close(readFd_);
    ::close(writeFd_);
}

void ControlSignals::Run()
{
    for (;;) {
        unsigned char byte = kQuit;
        ssize_t n = ::read(readFd_, &byte, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file, a read error or the quit byte end the thread.
        if (n <= 0 || byte == kQuit) {
            return;
        }
        // The handler runs on this thread, not in signal context, so it may lock and allocate.
        handler_(byte);
    }
}

} // namespace Platform::Service
