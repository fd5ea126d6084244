// The help operations of the browser: getHelpFile (a help text the generation left in the help
// map, or the placeholder page) and getHelpPath (the URI under which the front end serves the help
// page of one element).
#pragma once

#include "proxy/OperationTable.h"

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// Shared/TEALData with one trailing "." removed; kept once it is not empty.
std::string GetSharedDataFolder();

// The URI of a help file below the shared data folder: "zul/help/" + (with session parts:
// "<id>/<key>/<incarnation>/") + the path below the folder with "/" separators. The folder test
// ignores letter case and matches whole path components. "" (and a log line) for a file outside.
std::string HelpUri(const std::string& helpFile, const std::string& sharedFolder,
                    const std::string& sessionParts);

std::string GetHelpFile(ProxyContext& context, const std::string& arguments);
std::string GetHelpPath(ProxyContext& context, const std::string& arguments);

void RegisterHelpOperations(OperationTable& table);

} // namespace TealProxy::ProxyFunctions
