/*
 * Lowers the process's soft address-space limit to the configured number of mebibytes; a value of
 * 0 or less turns this off. The limit is only ever lowered and never set above the hard limit.
 * Sanitizer builds skip it, because sanitizers reserve very large address ranges.
 */
#include "WebServer/EngineAddressLimit.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/log/ProgramLog.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/resource.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEAL_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TEAL_SANITIZED_BUILD 1
#endif
#endif

namespace TealProxy {

void LimitEngineAddressSpace()
{
    const int mebibytes = GetConfigInt(ConfigKeys::EngineMemoryLimit, ConfigKeys::kEngineMemoryLimit);
    if (mebibytes <= 0) {
        return;
    }
#ifndef TEAL_SANITIZED_BUILD
    // The shift is done in rlim_t so large values cannot overflow int: 512 gives 536870912 bytes.
    const rlim_t wanted = static_cast<rlim_t>(mebibytes) << 20U;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) {
        return;
    }
    // An existing soft limit that is already as low or lower is kept as it is.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) {
        return;
    }
    // The soft limit is clamped to the hard limit, which itself stays unchanged: with a 256 MiB
    // hard limit and 512 wanted, the soft limit becomes 256 MiB.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max ? wanted : limit.rlim_max;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
        ProgramLog::Log(std::string("engine memory limit not set: ") + std::strerror(errno));
    }
#endif
}

} // namespace TealProxy
