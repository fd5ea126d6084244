// Routes libxml2's parser messages to the program log.
#pragma once

namespace TealProxy {

// libxml2 generic-error function: writes "Error parsing XML: <message>" (at most 4095 characters
// of message, its control characters escaped as in LoggedText) as a prefixed line of the program
// log. The context is not used.
void LogXmlError(void* context, const char* format, ...);

} // namespace TealProxy
