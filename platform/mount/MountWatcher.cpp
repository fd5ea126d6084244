// Poll loop over the mount table with an eventfd to end it.
#include "platform/mount/MountWatcher.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace Platform::Mount {
namespace {

std::string ReadFrom(int fd)
{
    std::string text;
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        return text;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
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
        int error = errno;
        ::close(tableFd_);
        throw std::system_error(error, std::generic_category(), "eventfd");
    }
    // The first read arms the change notification.
    ReadFrom(tableFd_);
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
    while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
    ::close(tableFd_);
    ::close(wakeFd_);
}

void MountWatcher::Run()
{
    pollfd fds[2] = {{tableFd_, POLLPRI, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & (POLLPRI | POLLERR)) != 0) {
            onChange_(ReadFrom(tableFd_));
        }
    }
}

} // namespace Platform::Mount
