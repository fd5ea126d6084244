#include "proxy/InstallationChanges.h"

#include "proxy/json/ProxyError.h"
#include "base/config/ConfigAfresh.h"
#include "base/config/ConfigKeys.h"
#include "proxy/FileAccess.h"

using TealConfig::GetConfigBoolAfresh;

namespace TealProxy::ProxyFunctions {

bool InstallationChangesAllowed()
{
    return !LimitedFileAccess() || GetConfigBoolAfresh(ConfigKeys::BrowsersAdminister, false);
}

void RequireInstallationChangesAllowed(const std::string& operation)
{
    if (!InstallationChangesAllowed()) {
        ThrowProxyError(ErrorCode::kFileOperation, operation);
    }
}

} // namespace TealProxy::ProxyFunctions
