// Parsing an operation's argument text where a handler answers text that is not JSON in its own
// way: with an API error, or with an empty reply.
#pragma once

#include "WebServer/Common/JsonUtil.h"

#include <optional>
#include <string>

namespace TealProxy::ProxyFunctions {

// The parsed arguments; text that is not JSON raises API error 50006 with the cause.
JsonUtil::Value ParseArgumentsOr50006(const std::string& arguments, const std::string& cause);

// The parsed arguments, or nothing for text that is not JSON (the empty text included).
std::optional<JsonUtil::Value> ParseArgumentsIfValid(const std::string& arguments);

} // namespace TealProxy::ProxyFunctions
