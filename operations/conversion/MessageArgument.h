// A message text as identification and conversion receive it: plain text in the system's code
// page, or a binary message in its armour with an optional metadata block in front.
#pragma once

#include "proxy/json/JsonUtil.h"

#include <string>

namespace TealProxy::ProxyFunctions {

struct IncomingMessage
{
    std::string text;     // the plain text, or the decoded bytes of armour
    std::string metadata; // the metadata block in front of armour ("" for plain text)
    bool armoured = false;
    bool undecodable = false; // armour whose content is not base64
};

// The message of a "message" value, taken in by ReadIncomingText (load/MessageArguments.h) and
// converted to the code page; armour gives its metadata block and decoded packet.
IncomingMessage ReadIncomingMessage(const JsonUtil::Value& value);

} // namespace TealProxy::ProxyFunctions
