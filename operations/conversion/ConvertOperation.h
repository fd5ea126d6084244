// Reformatting a message text the browser sends into source text, the XML form or a binary
// message, for a message type the browser names. The current document is not touched.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// {"before"?, "after"?, "message", "emptyMandatoryFields"}. Errors: 50006 "ReformatMSG" for text
// that is not JSON, 50005 for a format other than "source", "xml" or "binary", 50031 for armour that
// does not decode, 50007 when the engine gives no text; engine failures pass on.
std::string Convert(ProxyContext& context, const std::string& arguments);

} // namespace TealProxy::ProxyFunctions
