/*
 * Turns binary message bytes into text for JSON replies: Base64 encoding, optionally wrapped
 * between the armour markers on lines of their own. It also converts LF line ends to CRLF.
 */
#include "proxy/output/BinaryArmour.h"

#include "proxy/json/Base64.h"
#include "proxy/definition/ArmouredMessage.h"

namespace TealProxy::ProxyFunctions {

std::string EncodeBinaryMessage(std::string_view bytes)
{
    return Base64EncodeBuffer(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string ArmourBinaryMessage(std::string_view bytes)
{
    std::string text(kArmourBegin);
    text += '\n';
    text += EncodeBinaryMessage(bytes);
    text += '\n';
    text += kArmourEnd;
    return text;
}

void AddMessageToJson(JsonUtil::Value& object, const std::string& name, const std::string& text, bool binary)
{
    JsonUtil::SetString(object, name, binary ? ArmourBinaryMessage(text) : text);
}

std::string ToCrLfLineEnds(std::string_view text)
{
    std::string result;
    // Reserves about one extra byte per 32 as room for the CRs that get added.
    result.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR is added only before an LF that lacks one, so "a\nb\r\n" becomes "a\r\nb\r\n" and
        // existing pairs are not doubled.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            result += '\r';
        }
        result += text[i];
    }
    return result;
}

} // namespace TealProxy::ProxyFunctions
