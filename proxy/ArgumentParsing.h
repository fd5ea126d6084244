// Parsing an operation's argument text where a handler answers text that is not JSON in its own
// way: with an API error, or with an empty reply; and reading a member the call cannot do without.
#pragma once

#include "proxy/json/JsonUtil.h"

#include <optional>
#include <string>

namespace TealProxy::ProxyFunctions {

// The parsed arguments; text that is not JSON raises API error 50006 whose cause says so, with
// where the parser stopped ("the arguments are not JSON (error at line 1, column 5)").
JsonUtil::Value ParseArgumentsOr50006(const std::string& arguments);

// The parsed arguments, or nothing for text that is not JSON (the empty text included).
std::optional<JsonUtil::Value> ParseArgumentsIfValid(const std::string& arguments);

// The member as an int (JsonUtil::RequiredInt): missing or not a number, error 50006 naming it;
// unit and line go to the log line of a missing one.
int RequiredInt(const JsonUtil::Value& arguments, const char* name, const char* unit, int line);

} // namespace TealProxy::ProxyFunctions
