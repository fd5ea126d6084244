/*
 * Raises the soft descriptor limit to the hard one, or to fs.nr_open when the hard limit is
 * unlimited, then reads the limit back, so a refused setrlimit shows as the unchanged limit.
 */
#include "platform/OpenFileLimit.h"

#include <fstream>
#include <sys/resource.h>

namespace Platform {
namespace {

// The most descriptors the kernel lets any process hold; 0 when it cannot be read.
rlim_t KernelBound()
{
    std::ifstream file("/proc/sys/fs/nr_open");
    unsigned long long bound = 0;
    file >> bound;
    return static_cast<rlim_t>(bound);
}

} // namespace

std::size_t OpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t RaiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    rlim_t wanted = limit.rlim_max;
    if (wanted == RLIM_INFINITY) {
        // An unreadable nr_open gives 0, which is never above the soft limit, so nothing is
        // raised.
        wanted = KernelBound();
    }
    if (wanted > limit.rlim_cur) {
        const rlimit raised{wanted, limit.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &raised);
    }
    return OpenFileLimit();
}

} // namespace Platform
