#include "operations/conversion/MessageArgument.h"

#include "proxy/definition/ArmouredMessage.h"
#include "proxy/json/Base64.h"
#include "proxy/load/MessageArguments.h"

namespace TealProxy::ProxyFunctions {

IncomingMessage ReadIncomingMessage(const JsonUtil::Value& value)
{
    // Without a text there is nothing to identify or convert: null is refused as any other kind.
    if (!value.is_string()) {
        JsonUtil::ThrowBadArgument("message");
    }
    IncomingMessage message;
    if (!JsonUtil::IsBinaryMessageValue(value)) {
        // Characters nobody sees before the first set go, as they do from a file or a paste.
        const JsonUtil::Value text = WithoutInvisibleLead(value);
        RequireReadableText(text.get_ref<const std::string&>());
        message.text = JsonUtil::AsString(text);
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
