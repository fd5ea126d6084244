#include "operations/conversion/MessageArgument.h"

#include "proxy/json/Base64.h"
#include "proxy/definition/ArmouredMessage.h"

namespace TealProxy::ProxyFunctions {

IncomingMessage ReadIncomingMessage(const JsonUtil::Value& value)
{
    JsonUtil::RequireText(value, "message");
    IncomingMessage message;
    if (!JsonUtil::IsBinaryMessageValue(value)) {
        message.text = JsonUtil::AsString(value);
        return message;
    }
    const ArmouredParts parts = SplitArmouredMessage(value.get_ref<const std::string&>());
    message.armoured = true;
    message.metadata = parts.metadata;
    message.text = Base64Decode(parts.body);
    message.undecodable = message.text.empty() && !parts.body.empty();
    return message;
}

} // namespace TealProxy::ProxyFunctions
