/*
 * Asks the configuration's rule whether browsers may make installation-wide changes, passing it
 * the process-wide limited-access setting, and otherwise raises a file-operation error naming the
 * operation.
 */
#include "proxy/InstallationChanges.h"

#include "base/config/InstallationChangeRule.h"
#include "proxy/FileAccess.h"
#include "proxy/json/ProxyError.h"

namespace TealProxy::ProxyFunctions {

bool InstallationChangesAllowed()
{
    return TealConfig::InstallationChangesAllowed(LimitedFileAccess());
}

void RequireInstallationChangesAllowed(const std::string& operation)
{
    if (!InstallationChangesAllowed()) {
        ThrowProxyError(ErrorCode::kFileOperation, operation);
    }
}

} // namespace TealProxy::ProxyFunctions
