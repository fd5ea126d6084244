/*
 * Turns message arguments and file bytes into the text a document opens from. A JSON string is
 * checked for undecodable characters, stripped of an invisible lead, kept as UTF-8 or converted to
 * the code page, and given one form of line ends. An armoured binary message is split, and its
 * base64 body is decoded behind its metadata. File bytes are tried as armour first, then as a
 * binary name or packet, and last as text.
 */
#include "proxy/load/MessageArguments.h"

#include "base/message/FormsMetaDataMessage.h"
#include "base/text/CodePage.h"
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
    // Position 0 never exceeds the size, so this cannot throw; a text shorter than the declaration
    // compares unequal.
    return text.compare(0, kXmlDeclaration.size(), kXmlDeclaration) == 0;
}

std::string MessageTextFromJson(const JsonUtil::Value& value, std::string& metadata)
{
    if (!value.is_string()) {
        return "";
    }
    const std::string& text = value.get_ref<const std::string&>();
    // Only armour writes metadata; for any other text the caller's metadata is left as it was.
    if (IsArmouredBinaryMessage(text)) {
        ArmouredParts parts = SplitArmouredMessage(text);
        metadata = parts.metadata;
        return Base64Decode(parts.body);
    }
    return JsonUtil::AsBase64Decoded(value);
}

namespace {

// The text without the characters nobody sees before its first visible one; the text itself (no
// copy) when there are none, as in nearly every text.
std::string_view WithoutLead(std::string_view given, std::string& kept)
{
    const std::size_t first = given.find_first_not_of(" \t\r\n");
    // When the first byte that is not ASCII whitespace is itself ASCII, the text comes back
    // unchanged, leading whitespace included; a text of only whitespace also comes back unchanged.
    if (first == std::string_view::npos || static_cast<unsigned char>(given[first]) < 0x80) {
        return given;
    }
    kept = TextConversion::WithoutInvisibleLead(given);
    return kept;
}

// The line ends of a text read by the one rule, copied only where a carriage return stands.
void NormaliseLineEndsIn(std::string& text)
{
    if (text.find('\r') != std::string::npos) {
        text = TextConversion::NormaliseLineEnds(text);
    }
}

} // namespace

IncomingText ReadIncomingText(const JsonUtil::Value& value, std::string_view name, IncomingForm form)
{
    // Without a text there is no message: null is refused as any other kind.
    if (!value.is_string()) {
        JsonUtil::ThrowBadArgument(name);
    }
    std::string kept;
    // text may view kept, so kept must live as long as every use of text below.
    const std::string_view text = WithoutLead(value.get_ref<const std::string&>(), kept);
    try {
        TextConversion::CheckTextCharacters(text);
    } catch (const TextConversion::UndecodableText& error) {
        ThrowProxyError(ErrorCode::kReadFile, error.what());
    }
    IncomingText incoming;
    if (form == IncomingForm::Utf8) {
        incoming.text = text;
    } else {
        incoming.text = TextConversion::Utf8ToCodePage(text);
        // A converted text that opens with the bare declaration goes back to the UTF-8 text it
        // came from.
        if (form == IncomingForm::ByDeclaration && StartsWithXmlDeclaration(incoming.text)) {
            incoming.text = text;
        }
    }
    NormaliseLineEndsIn(incoming.text);
    // Armour is sought in the unconverted text, so its parts keep their UTF-8 form even when
    // incoming.text was converted.
    if (IsArmouredBinaryMessage(text)) {
        incoming.armour = SplitArmouredMessage(text);
    }
    return incoming;
}

IncomingForm FormOfArguments(const JsonUtil::Value& arguments)
{
    // With no "unicode" member the declaration decides; with the member, true means the code page
    // and false means UTF-8.
    if (!arguments.is_object() || !JsonUtil::HasMember(arguments, "unicode")) {
        return IncomingForm::ByDeclaration;
    }
    return JsonUtil::GetBool(arguments, "unicode", true) ? IncomingForm::CodePage : IncomingForm::Utf8;
}

std::string WholeMessageText(const JsonUtil::Value& arguments, const std::string& name)
{
    // An absent member gives an empty text, not an error; a present member that is not a string
    // throws in ReadIncomingText.
    if (!JsonUtil::HasMember(arguments, name)) {
        return "";
    }
    const JsonUtil::Value& given = JsonUtil::GetMemberConst(arguments, name, __FILE__, __LINE__);
    return ReadIncomingText(given, name, IncomingForm::CodePage).text;
}

MessageText MessageTextArgument(const JsonUtil::Value& arguments, const JsonUtil::Value& given)
{
    const IncomingForm form = FormOfArguments(arguments);
    IncomingText incoming = ReadIncomingText(given, "message", form);
    MessageText message;
    if (incoming.armour) {
        // Metadata goes before the decoded body, the same layout MessageFromFileBytes builds for
        // armoured files.
        message.text = incoming.armour->metadata + Base64Decode(incoming.armour->body);
        message.isBinary = true;
    } else {
        message.text = std::move(incoming.text);
    }
    return message;
}

bool IsVmfFile(const std::string& path)
{
    return FormatFromExtension(path, true) == "binary";
}

bool IsVmfPacket(const std::string& bytes)
{
    // As a cheap first test, bytes with no control byte other than tab, carriage return or line
    // feed are taken as no packet, so the decoder only runs on bytes that might be binary.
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
    // A binary name is accepted without decoding; the bytes stay raw, with nothing before or
    // after.
    if (binaryName || IsVmfPacket(bytes)) {
        message.isBinary = true;
        message.text = std::move(bytes);
        return message;
    }
    std::string text = MessageFileText(bytes);
    // Armour in a text of another encoding, or behind a byte-order mark.
    if (IsArmouredBinaryMessage(text)) {
        // The decoded text is armoured, so the recursive call ends in its first branch, and before
        // and after come from the decoded text.
        return MessageFromFileBytes(std::move(text), false);
    }
    message.text = std::move(text);
    return message;
}

} // namespace TealProxy::ProxyFunctions
