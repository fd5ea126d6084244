// Whether a message type is a binary (VMF) message, by the class definition of the forms engine.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

// True when the engine's class definition of the type has the binary type (16). Engine errors
// (a type that is not installed) pass on.
bool IsBinaryTemplate(const std::string& identifier, const std::string& baseline,
                      const std::string& basicTemplate);

} // namespace TealProxy::ProxyFunctions
