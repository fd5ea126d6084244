// How a message text arrives in the JSON arguments of an operation: binary armour, UTF-8 bytes
// kept as they are, or text converted to the system's code page.
#pragma once

#include "WebServer/Common/JsonUtil.h"

#include <string>

namespace TealProxy::ProxyFunctions {

struct MessageText
{
    std::string text;
    bool isBinary = false;
};

// The message of value, by the first rule that applies: an armoured binary string gives its
// metadata block followed by the decoded bytes (isBinary); with "unicode" false in arguments, or
// absent while the converted text starts with the XML declaration, the UTF-8 bytes as they are
// (line ends normalised); otherwise the text converted to the code page.
MessageText MessageTextArgument(const JsonUtil::Value& arguments, const JsonUtil::Value& value);

// The bytes of a message value: "" for a value that is not a string; the decoded body of an
// armoured string (its metadata block into metadata); any other string base64-decoded whole.
std::string MessageTextFromJson(const JsonUtil::Value& value, std::string& metadata);

// The path's extension is exactly ".vmf" (case-sensitive).
bool IsVmfFile(const std::string& path);

// The text starts with '<?xml version="1.0"?>'.
bool StartsWithXmlDeclaration(const std::string& text);

} // namespace TealProxy::ProxyFunctions
