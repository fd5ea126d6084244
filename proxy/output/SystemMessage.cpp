/*
 * Gives the system's text for an error number, trimmed for display.
 */
#include "proxy/output/SystemMessage.h"

#include <system_error>

namespace TealProxy::ProxyFunctions {

std::string FormatSystemMessage(int errorNumber)
{
    std::string text = std::system_category().message(errorNumber);
    // A prefix test: a text starting "Unknown error" counts as none.
    if (text.rfind("Unknown error", 0) == 0) {
        return "";
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

} // namespace TealProxy::ProxyFunctions
