// Identification of a message text the browser sends (which message types it can be), where the
// message lies inside a longer text, and whether a message type is a binary one. None of them
// touches the current document.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// [{"basicTemplate","baseline","identifier"}...]: every candidate, or with "bestMatch" the best one
// (retried on the extracted body of a wrapped text, which replaces the context's texts before and
// after the message). Argument text that is not JSON fails the call; a missing "message" raises the
// not-found exception.
std::string Identify(ProxyContext& context, const std::string& arguments);

// {"before","body","after"}; an armoured binary message keeps its armour as the body. Argument text
// that is not JSON: error 50006 "ExtractBuffer".
std::string LocateFormattedMessage(ProxyContext& context, const std::string& arguments);

// {"isBinary"}, or "{}" when the engine does not know the type. Argument text that is not JSON:
// error 50006 "IsBinaryType".
std::string IsBinaryType(ProxyContext& context, const std::string& arguments);

} // namespace TealProxy::ProxyFunctions
