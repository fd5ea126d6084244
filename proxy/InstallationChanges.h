// Changes that reach every user of the installation (schema packages, the shared template book,
// default variables, shared editor options, the exchange setup): a server's browsers are unknown
// people, so they may make them only where the installation's Shared setting
// Server/BrowsersAdminister (off by default) allows it.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

// Whether browsers of this engine may make installation-wide changes: always without limited file
// access (the console's own user), else as Server/BrowsersAdminister says.
bool InstallationChangesAllowed();

// Error 50014 naming the operation unless InstallationChangesAllowed().
void RequireInstallationChangesAllowed(const std::string& operation);

} // namespace TealProxy::ProxyFunctions
