// Which operation results travel to the browser converted from the system code page to UTF-8.
// Results are texts in the code page, except the XML forms of a message, which carry their own
// encoding and are passed on byte for byte.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

// Whether the result of the named operation called with these arguments is converted:
// - "getMessageAsText": a boolean "unicode" decides; without it (a non-boolean counts as absent)
//   the formats "xml" and "custommodexml" stay unconverted;
// - "convert": the format "xml" stays unconverted;
// - every other operation is converted.
// Arguments that do not parse leave the result unconverted. For the two operations above a
// missing "format" throws the not-found exception of the member helpers.
bool ResultNeedsUtf8(const std::string& name, const std::string& arguments);

// The result as it goes to the browser; a result that needs no change (left unconverted, or
// already UTF-8 in a UTF-8 code page) is handed back itself, without a copy.
std::string EncodeResult(const std::string& name, const std::string& arguments, std::string result);

} // namespace TealProxy::ProxyFunctions
