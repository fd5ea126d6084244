/*
 * Reads to end of file in 16 KiB blocks; ReadWholeFile opens the path, hands the descriptor to
 * ReadToEnd and turns either step's errno into a std::system_error naming the path.
 */
#include "platform/FileRead.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace Platform {

std::string ReadWholeFile(const std::string& path)
{
    const TealProxy::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) {
        throw std::system_error(errno, std::generic_category(), path);
    }
    std::string content;
    if (!ReadToEnd(file.Get(), content)) {
        throw std::system_error(errno, std::generic_category(), path);
    }
    return content;
}

bool ReadToEnd(int fd, std::string& out)
{
    char block[16384];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A zero-byte read marks end of file: a 40000-byte file takes reads of 16384, 16384 and
        // 7232 bytes, then 0.
        if (got == 0) {
            return true;
        }
        out.append(block, static_cast<size_t>(got));
    }
}

} // namespace Platform
