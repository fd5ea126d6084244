// File-name patterns of the file dialog's filter: "*" any run, "?" one character, "[...]" one
// character of a set ("^" first inverts it, "a-z" ranges, a "]" right after "[" is a member), "\"
// makes the next character literal. The whole name must match; case is ignored per character.
#pragma once

#include <string_view>

namespace TealProxy::Operations {

// False also for a pattern that is malformed: a "[" without its "]" or a "\" at the end.
bool WildcardMatch(std::string_view pattern, std::string_view name);

} // namespace TealProxy::Operations
