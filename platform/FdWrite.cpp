/*
 * Writes through raw descriptors until every byte is taken; WriteWholeFile opens with O_TRUNC,
 * writes through WriteAll and closes, so any failing step answers false with errno left from that
 * step.
 */
#include "platform/FdWrite.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A partial write moves on: with 10 bytes asked and 3 taken, 7 are left for the next
        // round.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteWholeFile(const std::string& path, std::string_view content, mode_t mode)
{
    TealProxy::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd) {
        return false;
    }
    if (!WriteAll(fd.Get(), content.data(), content.size())) {
        return false;
    }
    return ::close(fd.Release()) == 0; // a delayed write error shows here
}

} // namespace Platform
