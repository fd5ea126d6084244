// The validation operations: the whole message, a list of sections or one element of the current
// document ("validateMessage", "validateSection" and "validateField" are one handler), and whether
// the message shown in read mode carries errors.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// The array of error objects ("[]" when there is none). No document: error 50021; argument text
// that is not JSON: "". A "sections" entry without "path", "pn" or "epn" raises the not-found
// exception. Engine failures pass on.
std::string ValidateMessage(ProxyContext& context, const std::string& arguments);

// [{"displayWarning": whether the whole message has an error}]. No document: error 50021.
std::string ValidateReadMode(ProxyContext& context, const std::string& arguments);

} // namespace TealProxy::ProxyFunctions
