#include "WebServer/RunModes/EngineAddressLimit.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/log/ProgramLog.h"
#include "platform/SanitizedBuild.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/resource.h>

using TealConfig::GetConfigInt;

namespace TealProxy {

void LimitEngineAddressSpace()
{
    const int mebibytes = GetConfigInt(ConfigKeys::EngineMemoryLimit, ConfigKeys::kEngineMemoryLimit);
    // A sanitizer reserves terabytes of address space: any limit set here would stop the engine.
    if (mebibytes <= 0 || Platform::kSanitizedBuild) {
        return;
    }
    const rlim_t wanted = static_cast<rlim_t>(mebibytes) << 20U;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) {
        return;
    }
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) {
        return;
    }
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max ? wanted : limit.rlim_max;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
        ProgramLog::Log(std::string("engine memory limit not set: ") + std::strerror(errno));
    }
}

} // namespace TealProxy
