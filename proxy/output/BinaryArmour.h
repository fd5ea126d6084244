// Binary messages travelling as text: the base64 body between the armour lines, the JSON member
// that carries a message, and the line ends of the e-mail export.
#pragma once

#include "proxy/json/JsonUtil.h"

#include <string>
#include <string_view>

namespace TealProxy::ProxyFunctions {

// Standard base64 of the bytes, without line breaks.
std::string EncodeBinaryMessage(std::string_view bytes);

// The begin line, a line feed, the base64 of the bytes, a line feed and the end line (no line
// feed after it).
std::string ArmourBinaryMessage(std::string_view bytes);

// Appends the member holding the text; with binary set, holding the armoured form of its bytes.
void AddMessageToJson(JsonUtil::Value& object, const std::string& name, const std::string& text, bool binary);

// Every line feed not already preceded by a carriage return gets one, so a text that holds both
// kinds of line end comes out with carriage return, line feed everywhere and never a doubled one.
std::string ToCrLfLineEnds(std::string_view text);

} // namespace TealProxy::ProxyFunctions
