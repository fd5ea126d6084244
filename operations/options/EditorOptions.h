// The browser's editor options in one object: getOptions answers every option, the session's
// command-line values, its saved session values, the recent-file list and the default-variable
// values; setOptions writes back what the browser may change. Nothing is cached: the next reader
// of a key sees what setOptions stored.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {
class ProxyContext;
}

namespace TealProxy::Operations {

// Arguments are not read.
std::string GetOptions(ProxyFunctions::ProxyContext& context, const std::string& arguments);
// "{}"; "" when the text is not JSON; "{}" without any change when it is not an object. Error 50014
// without any change when it would change a stored option (Shared or Personal: a server's browsers
// share one Personal folder) or a default variable and installation-wide changes are not allowed
// (see proxy/InstallationChanges.h). The session's own values ("session", "parameters") and, with
// limited file access, its recent-file list stay with the session and are always taken.
std::string SetOptions(ProxyFunctions::ProxyContext& context, const std::string& arguments);

} // namespace TealProxy::Operations
