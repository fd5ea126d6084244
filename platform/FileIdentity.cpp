/*
 * Builds a file's identity from one stat, each timestamp folded into a single nanosecond count,
 * and calls it settled once the wall clock lies more than 100 ms past its status-change time.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>
#include <time.h>

namespace Platform {

namespace {

std::int64_t Nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Far longer than the coarsest tick of file times (one scheduler tick).
constexpr std::int64_t kSettleNs = 100'000'000;

} // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim),
                        Nanoseconds(info.st_ctim)};
}

bool IsSettled(const FileIdentity& identity)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // CLOCK_REALTIME is the clock file times use; a change 50 ms ago answers false, one 200 ms ago
    // answers true.
    return Nanoseconds(now) - identity.changedNs > kSettleNs;
}

} // namespace Platform
