// How a message text arrives in the JSON arguments of an operation: binary armour, UTF-8 bytes
// kept as they are, or text converted to the system's code page.
#pragma once

#include "proxy/definition/ArmouredMessage.h"
#include "proxy/json/JsonUtil.h"

#include <optional>
#include <string>
#include <string_view>

namespace TealProxy::ProxyFunctions {

struct MessageText
{
    std::string text;
    bool isBinary = false;
};

// How the engine's text is made of a message text that came in, once checked.
enum class IncomingForm
{
    CodePage,      // converted to the system's code page
    Utf8,          // the UTF-8 bytes as they are
    ByDeclaration, // the UTF-8 bytes when the converted text starts with the XML declaration, else
                   // converted
};

// A message text that came in over the API.
struct IncomingText
{
    std::string text;                    // the engine's text of the whole value, line ends normalised
    std::optional<ArmouredParts> armour; // the parts of binary armour, when the text is one
};

// The one edge of a message text given over the API (loadMessage, identify, convert,
// locateFormattedMessage, setMTFMessage, the source edit, loadContents, createMessage), from the
// JSON value of the argument named name to the engine's text: the value must be a text (another
// kind, null too: 50006 naming it); the characters nobody sees before its first visible one go
// (TextConversion::WithoutInvisibleLead), as from a file, so that it starts where its first line
// does; what is left is held to the character rule of every text (TextConversion::CheckTextCharacters:
// 50008 naming the line and the character, as the same bytes from a file are) before anything
// changes; and it becomes the engine's text as form says. Binary armour is split into its parts
// besides.
IncomingText ReadIncomingText(const JsonUtil::Value& value, std::string_view name, IncomingForm form);

// The member name of arguments as a whole message text (setMTFMessage, the source edit): absent,
// ""; otherwise ReadIncomingText of it, converted to the code page.
std::string WholeMessageText(const JsonUtil::Value& arguments, const std::string& name);

// The message of value by ReadIncomingText (named "message"): an armoured binary string gives its
// metadata block followed by the decoded bytes (isBinary); with "unicode" false in arguments, or
// absent while the converted text starts with the XML declaration, the UTF-8 bytes as they are;
// otherwise the text converted to the code page.
MessageText MessageTextArgument(const JsonUtil::Value& arguments, const JsonUtil::Value& value);

// The form "unicode" in arguments asks for: true the code page, false the UTF-8 bytes, absent the
// form the XML declaration decides.
IncomingForm FormOfArguments(const JsonUtil::Value& arguments);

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
