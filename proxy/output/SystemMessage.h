// The system's text for an error number, as the file load and save errors show it.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

// The text of the errno value with trailing carriage returns and line feeds removed; "" when the
// system has none.
// Nothing in the program calls it yet.
std::string FormatSystemMessage(int errorNumber);

} // namespace TealProxy::ProxyFunctions
