#include "proxy/ArgumentParsing.h"

#include "proxy/json/ProxyError.h"

#include <stdexcept>

namespace TealProxy::ProxyFunctions {

JsonUtil::Value ParseArgumentsOr50006(const std::string& arguments, const std::string& cause)
{
    try {
        return JsonUtil::Parse(arguments);
    } catch (const std::invalid_argument&) {
        ThrowProxyError(ErrorCode::kBadArgument, cause);
    }
}

int RequiredInt(const JsonUtil::Value& arguments, const char* name, const char* unit, int line)
{
    return JsonUtil::RequiredInt(arguments, name, unit, line);
}

std::optional<JsonUtil::Value> ParseArgumentsIfValid(const std::string& arguments)
{
    try {
        return JsonUtil::Parse(arguments);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

} // namespace TealProxy::ProxyFunctions
