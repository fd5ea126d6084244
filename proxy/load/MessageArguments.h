// How a message text arrives in the JSON arguments of an operation: binary armour, UTF-8 bytes
// kept as they are, or text converted to the system's code page.
#pragma once

#include "proxy/json/JsonUtil.h"

#include <string>
#include <string_view>

namespace TealProxy::ProxyFunctions {

struct MessageText
{
    std::string text;
    bool isBinary = false;
};

// A message text as every road takes it from the browser: a JSON text loses the characters nobody
// sees before its first visible one (TextConversion::WithoutInvisibleLead), as a file's text does,
// so that it starts where its first line does; any other value stays as it is.
JsonUtil::Value WithoutInvisibleLead(const JsonUtil::Value& value);

// A message text given over the API (UTF-8) is read as a file's text is: one holding a NUL or
// another character no text holds (TextConversion::CheckTextCharacters) raises error 50008 naming
// the line and the character, as the same bytes from a file do, before anything changes.
void RequireReadableText(std::string_view utf8);

// The member name of arguments as a whole message text (setMTFMessage, the source edit): absent,
// ""; otherwise JsonUtil::AsString of its WithoutInvisibleLead, checked by RequireReadableText
// (another kind than a text, null too: 50006 naming it).
std::string WholeMessageText(const JsonUtil::Value& arguments, const std::string& name);

// The message of value (its WithoutInvisibleLead; another kind than a text, null too: 50006 naming
// "message"), by the first rule that applies: an armoured
// binary string gives its metadata block followed by the decoded bytes (isBinary); with "unicode"
// false in arguments, or absent while the converted text starts with the XML declaration, the
// UTF-8 bytes as they are (line ends normalised); otherwise the text converted to the code page.
// A text that is no armour is checked by RequireReadableText.
MessageText MessageTextArgument(const JsonUtil::Value& arguments, const JsonUtil::Value& value);

// The bytes of a message value: "" for a value that is not a string; the decoded body of an
// armoured string (its metadata block into metadata); any other string base64-decoded whole.
std::string MessageTextFromJson(const JsonUtil::Value& value, std::string& metadata);

// The name stands for a binary file as writeMessageToFile writes one: ".vmf" or ".bin", in any case.
bool IsVmfFile(const std::string& path);

// A message file's bytes as they are opened.
struct FileMessage
{
    std::string text;   // what opens: the metadata block and the packet, or the text as it is
    std::string before; // armour only: the text around it
    std::string after;
    bool isBinary = false; // the text is a 47001 packet
};

// Whether bytes are a VMF message's 47001 packet, whatever the name of the file they came from:
// they hold a control character other than tab and line ends, as no text message does, and after
// a leading metadata block they decode as a packet whose first message is a VMF message (what
// FormsMetaDataMessage::DecodeBinaryMessage makes binary).
bool IsVmfPacket(const std::string& bytes);

// Armour gives its metadata block followed by its decoded packet; otherwise the bytes are a packet
// when the name stands for a binary file or they are one (IsVmfPacket), whatever the name; any
// other bytes are a text, decoded by MessageFileText (error 50008 when they cannot be).
FileMessage MessageFromFileBytes(std::string bytes, bool binaryName);

// The text starts with '<?xml version="1.0"?>'.
bool StartsWithXmlDeclaration(const std::string& text);

} // namespace TealProxy::ProxyFunctions
