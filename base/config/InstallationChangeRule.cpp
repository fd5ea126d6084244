/*
 * Grants installation-wide changes outright when access is unlimited; the configuration is read
 * only when access is limited.
 */
#include "base/config/InstallationChangeRule.h"

#include "base/config/ConfigAfresh.h"
#include "base/config/ConfigKeys.h"

namespace TealConfig {

bool InstallationChangesAllowed(bool limitedFileAccess)
{
    return !limitedFileAccess || GetConfigBoolAfresh(ConfigKeys::BrowsersAdminister, false);
}

} // namespace TealConfig
