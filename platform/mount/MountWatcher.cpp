// Poll loop over the mount table with an eventfd to end it.
#include "platform/mount/MountWatcher.h"

#include "platform/FdWrite.h"
#include "platform/FileRead.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace Platform::Mount {
namespace {

// The table from its start; after a failed read, what came before it.
std::string ReadFrom(int fd)
{
    std::string text;
    // The descriptor stays open for the watcher's whole life and each read leaves its offset at
    // the end, so it is rewound to get the whole table again; when the rewind fails the text stays
    // empty.
    if (::lseek(fd, 0, SEEK_SET) >= 0) {
        ReadToEnd(fd, text);
    }
    return text;
}

} // namespace

MountWatcher::MountWatcher(Callback onChange) : onChange_(std::move(onChange))
{
    tableFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (tableFd_ < 0) {
        throw std::system_error(errno, std::generic_category(), "open /proc/self/mountinfo");
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        // errno is kept before close, which may overwrite it.
        int error = errno;
        ::close(tableFd_);
        throw std::system_error(error, std::generic_category(), "eventfd");
    }
    // The first read arms the change notification.
    ReadFrom(tableFd_);
    // A throwing constructor runs no destructor, so both descriptors are closed here before the
    // exception goes on.
    try {
        thread_ = std::thread(&MountWatcher::Run, this);
    } catch (...) {
        ::close(tableFd_);
        ::close(wakeFd_);
        throw;
    }
}

MountWatcher::~MountWatcher()
{
    const std::uint64_t one = 1;
    // The eventfd counter becomes 1 and is never read back, so the descriptor stays readable and
    // the thread sees POLLIN on its next poll.
    WriteAll(wakeFd_, reinterpret_cast<const char*>(&one), sizeof one);
    thread_.join();
    ::close(tableFd_);
    ::close(wakeFd_);
}

void MountWatcher::Run()
{
    pollfd fds[2] = {{tableFd_, POLLPRI, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        // A timeout of -1 waits until the table changes or the wake-up arrives.
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Any other poll failure ends the thread quietly; no further callbacks follow.
            return;
        }
        // The wake-up is checked first, so a table change reported in the same poll as the wake-up
        // is not handed on.
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & (POLLPRI | POLLERR)) != 0) {
            // The callback runs on this thread; the destructor's join waits for a call in
            // progress.
            onChange_(ReadFrom(tableFd_));
        }
    }
}

} // namespace Platform::Mount
