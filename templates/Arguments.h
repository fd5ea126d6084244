// Reading a handler's argument text: most template operations answer a fixed text when the
// argument is not JSON, a few fail with their own runtime error text.
#pragma once

#include "proxy/json/JsonUtil.h"
#include "proxy/ArgumentParsing.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace TealProxy::Templates {

// The parsed argument; text that is not JSON raises std::runtime_error with the failure text.
inline JsonUtil::Value ParseArgumentsOr(const std::string& arguments, const char* failure)
{
    std::optional<JsonUtil::Value> value = ProxyFunctions::ParseArgumentsIfValid(arguments);
    if (!value) {
        throw std::runtime_error(failure);
    }
    return std::move(*value);
}

// An argument that must be an object, or the reply to give instead: "" for text that is not JSON,
// notObjectReply for any other JSON value.
struct ObjectArguments
{
    std::optional<JsonUtil::Value> object;
    std::string reply;
};

inline ObjectArguments ReadObjectArguments(const std::string& arguments, const std::string& notObjectReply)
{
    std::optional<JsonUtil::Value> value = ProxyFunctions::ParseArgumentsIfValid(arguments);
    if (!value) {
        return {std::nullopt, ""};
    }
    if (!value->is_object()) {
        return {std::nullopt, notObjectReply};
    }
    return {std::move(value), ""};
}

} // namespace TealProxy::Templates
