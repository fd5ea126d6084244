// Default-variable names from the browser become child keys of "DefaultVariables/DefaultValues":
// a name is usable only when it is not empty and holds no "/", which would reach a deeper key.
#pragma once

#include <string>

namespace TealProxy::Operations {

inline bool UsableVariableName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos;
}

} // namespace TealProxy::Operations
