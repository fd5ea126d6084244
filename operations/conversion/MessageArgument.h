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

// The message of a "message" value; a value that is not a text (null too) raises error 50006
// naming "message". Characters nobody sees before a plain text's first set are dropped
// (TextConversion::WithoutInvisibleLead), as from a file, and the text is checked as a file's
// (RequireReadableText: 50008 naming the line of a NUL or another character no text holds).
IncomingMessage ReadIncomingMessage(const JsonUtil::Value& value);

} // namespace TealProxy::ProxyFunctions
