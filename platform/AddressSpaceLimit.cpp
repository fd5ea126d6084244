/*
 * Sets the process's soft address-space limit from a size in MiB, keeping any tighter soft limit
 * and never going above the hard one.
 */
#include "platform/AddressSpaceLimit.h"

#include "platform/SanitizedBuild.h"

#include <cerrno>
#include <sys/resource.h>

namespace Platform {

int LimitAddressSpace(std::uint64_t mebibytes)
{
    if (mebibytes == 0 || kSanitizedBuild) {
        return 0;
    }
    // The shift turns MiB into bytes: 512 MiB gives 512 << 20 = 536870912.
    const rlim_t wanted = static_cast<rlim_t>(mebibytes) << 20U;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) {
        return errno;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) {
        return 0;
    }
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max ? wanted : limit.rlim_max;
    return ::setrlimit(RLIMIT_AS, &limit) == 0 ? 0 : errno;
}

} // namespace Platform
