/*
 * Turns the "message" argument into an IncomingMessage: plain text passes through unchanged, while
 * armour yields its metadata block and its base64-decoded packet.
 */
#include "operations/conversion/MessageArgument.h"

#include "proxy/json/Base64.h"
#include "proxy/load/MessageArguments.h"

namespace TealProxy::ProxyFunctions {

IncomingMessage ReadIncomingMessage(const JsonUtil::Value& value)
{
    IncomingText incoming = ReadIncomingText(value, "message", IncomingForm::CodePage);
    IncomingMessage message;
    if (!incoming.armour) {
        message.text = std::move(incoming.text);
        return message;
    }
    message.armoured = true;
    message.metadata = incoming.armour->metadata;
    message.text = Base64Decode(incoming.armour->body);
    // An empty decoding of a non-empty body means the base64 did not decode.
    message.undecodable = message.text.empty() && !incoming.armour->body.empty();
    return message;
}

} // namespace TealProxy::ProxyFunctions
