/*
 * Reads the configured engine memory limit in MiB and, when positive, passes it to the platform's
 * address-space limit; a failure is logged with the strerror text of the returned code.
 */
#include "WebServer/RunModes/EngineAddressLimit.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/log/ProgramLog.h"
#include "platform/AddressSpaceLimit.h"

#include <cstring>
#include <string>

using TealConfig::GetConfigInt;

namespace TealProxy {

void LimitEngineAddressSpace()
{
    const int mebibytes = GetConfigInt(ConfigKeys::EngineMemoryLimit, ConfigKeys::kEngineMemoryLimit);
    // Zero or negative: no limit.
    if (mebibytes <= 0) {
        return;
    }
    if (const int error = Platform::LimitAddressSpace(static_cast<std::uint64_t>(mebibytes)); error != 0) {
        ProgramLog::Log(std::string("engine memory limit not set: ") + std::strerror(error));
    }
}

} // namespace TealProxy
