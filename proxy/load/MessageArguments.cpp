#include "proxy/load/MessageArguments.h"

#include "base/message/FormsMetaDataMessage.h"
#include "base/text/TextDecoding.h"
#include "proxy/definition/ArmouredMessage.h"
#include "proxy/json/Base64.h"
#include "proxy/json/ProxyError.h"
#include "proxy/load/MessageFile.h"
#include "proxy/output/OutputFormat.h"

#include <algorithm>

namespace TealProxy::ProxyFunctions {

namespace {
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\"?>";
} // namespace

bool StartsWithXmlDeclaration(const std::string& text)
{
    return text.compare(0, kXmlDeclaration.size(), kXmlDeclaration) == 0;
}

std::string MessageTextFromJson(const JsonUtil::Value& value, std::string& metadata)
{
    if (!value.is_string()) {
        return "";
    }
    const std::string& text = value.get_ref<const std::string&>();
    if (IsArmouredBinaryMessage(text)) {
        ArmouredParts parts = SplitArmouredMessage(text);
        metadata = parts.metadata;
        return Base64Decode(parts.body);
    }
    return JsonUtil::AsBase64Decoded(value);
}

JsonUtil::Value WithoutInvisibleLead(const JsonUtil::Value& value)
{
    if (!value.is_string()) {
        return value;
    }
    return JsonUtil::Value(TextConversion::WithoutInvisibleLead(value.get_ref<const std::string&>()));
}

void RequireReadableText(std::string_view utf8)
{
    try {
        TextConversion::CheckTextCharacters(utf8);
    } catch (const TextConversion::UndecodableText& error) {
        ThrowProxyError(ErrorCode::kReadFile, error.what());
    }
}

std::string WholeMessageText(const JsonUtil::Value& arguments, const std::string& name)
{
    if (!JsonUtil::HasMember(arguments, name)) {
        return "";
    }
    const JsonUtil::Value& given = JsonUtil::GetMemberConst(arguments, name, __FILE__, __LINE__);
    if (!given.is_string()) {
        JsonUtil::ThrowBadArgument(name);
    }
    const JsonUtil::Value value = WithoutInvisibleLead(given);
    RequireReadableText(value.get_ref<const std::string&>());
    return JsonUtil::AsString(value);
}

MessageText MessageTextArgument(const JsonUtil::Value& arguments, const JsonUtil::Value& given)
{
    // Without a text there is no message: null is refused as any other kind.
    if (!given.is_string()) {
        JsonUtil::ThrowBadArgument("message");
    }
    // A text pasted from a file may begin with its byte-order mark, or with other characters nobody
    // sees, which are no part of the message: as a file's, they go.
    const JsonUtil::Value value = WithoutInvisibleLead(given);
    MessageText message;
    if (JsonUtil::IsBinaryMessageValue(value)) {
        std::string metadata;
        const std::string bytes = MessageTextFromJson(value, metadata);
        message.text = metadata + bytes;
        message.isBinary = true;
        return message;
    }
    RequireReadableText(value.get_ref<const std::string&>());
    const bool hasUnicode = arguments.is_object() && JsonUtil::HasMember(arguments, "unicode");
    if (hasUnicode) {
        message.text = JsonUtil::GetBool(arguments, "unicode", true) ? JsonUtil::AsString(value)
                                                                     : JsonUtil::AsStringUnchecked(value);
        return message;
    }
    message.text = JsonUtil::AsString(value);
    if (StartsWithXmlDeclaration(message.text)) {
        message.text = JsonUtil::AsStringUnchecked(value);
    }
    return message;
}

bool IsVmfFile(const std::string& path)
{
    return FormatFromExtension(path, true) == "binary";
}

bool IsVmfPacket(const std::string& bytes)
{
    const bool control = std::any_of(bytes.begin(), bytes.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t';
    });
    if (!control) {
        return false;
    }
    FormsMetaDataMessage message(bytes);
    return message.DecodeBinaryMessage(true) == 0 && message.IsBinary();
}

FileMessage MessageFromFileBytes(std::string bytes, bool binaryName)
{
    FileMessage message;
    if (IsArmouredBinaryMessage(bytes)) {
        ArmouredParts parts = SplitArmouredMessage(bytes);
        message.before = std::move(parts.before);
        message.after = std::move(parts.after);
        message.text = parts.metadata + Base64Decode(parts.body);
        message.isBinary = true;
        return message;
    }
    if (binaryName || IsVmfPacket(bytes)) {
        message.isBinary = true;
        message.text = std::move(bytes);
        return message;
    }
    std::string text = MessageFileText(bytes);
    // Armour in a text of another encoding, or behind a byte-order mark.
    if (IsArmouredBinaryMessage(text)) {
        return MessageFromFileBytes(std::move(text), false);
    }
    message.text = std::move(text);
    return message;
}

} // namespace TealProxy::ProxyFunctions
