// libxml2 generic-error function writing to the program log.
#include "proxy/json/XmlErrorLog.h"

#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace TealProxy {

void LogXmlError(void* /*context*/, const char* format, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): started by va_start just above
    const int n = std::vsnprintf(buffer, sizeof buffer, format != nullptr ? format : "", args);
    va_end(args);
    if (n < 0) {
        return;
    }
    std::string message(buffer);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back(); // libxml2 ends its messages with a line end; the log adds its own
    }
    if (!message.empty()) {
        // The text comes from the document or stylesheet (xsl:message among it): escaped, so that
        // it can neither end the line nor forge one of its own.
        ProgramLog::Log("Error parsing XML: " + ProgramLog::LoggedText(message));
    }
}

} // namespace TealProxy
