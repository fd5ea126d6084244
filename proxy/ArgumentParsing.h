// Reading an operation's argument text, by one rule for every operation: the empty text is a call
// without arguments; text that is not JSON, or whose texts are no UTF-8 (a lone surrogate escape,
// bytes of another encoding), is refused with API error 50006 before anything runs; and reading a
// member the call cannot do without.
#pragma once

#include "proxy/json/JsonUtil.h"

#include <optional>
#include <string>
#include <string_view>

namespace TealProxy::ProxyFunctions {

// Refuses argument text the engine cannot read with API error 50006: text that is not JSON (a
// trailing comma, single quotes and a missing "}" included) with the cause "the arguments are not
// JSON (error at line 1, column 5)"; a member whose text is no UTF-8 naming that member
// and where in its text the character stands ("message, line 2, character 7: a lone surrogate
// escape (half of a character), which no text holds"). The empty text
// passes: it is a call without arguments. The dispatcher asks it of every operation that takes JSON
// before the operation runs, so nothing is ever answered as done that could not be read.
void RequireReadableArguments(std::string_view arguments);

// The parsed arguments; the empty text, too, raises API error 50006 saying that the arguments are
// not JSON (for the operations that cannot run without arguments).
JsonUtil::Value ParseArgumentsOr50006(const std::string& arguments);

// The parsed arguments, or nothing for the empty text (a call without arguments); other text the
// engine cannot read raises API error 50006 as RequireReadableArguments does.
std::optional<JsonUtil::Value> ParseArgumentsIfValid(const std::string& arguments);

// The member as an int (JsonUtil::RequiredInt): missing or not a number, error 50006 naming it;
// unit and line go to the log line of a missing one.
int RequiredInt(const JsonUtil::Value& arguments, const char* name, const char* unit, int line);

} // namespace TealProxy::ProxyFunctions
