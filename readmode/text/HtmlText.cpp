#include "readmode/text/HtmlText.h"

#include <string_view>

namespace TealProxy::ReadMode {

std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    appendEscapedHtml(text, out);
    return out;
}

void appendEscapedHtml(std::string_view text, std::string& out)
{
    constexpr std::string_view kNbsp = "&nbsp;";
    // Runs of characters that need no escape are copied at once.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* escaped = nullptr;
        switch (text[i]) {
        case '&':
            escaped = text.substr(i, kNbsp.size()) == kNbsp ? "&" : "&amp;";
            break;
        case '<':
            escaped = "&lt;";
            break;
        case '>':
            escaped = "&gt;";
            break;
        case '\n':
            escaped = "<br>";
            break;
        default:
            continue;
        }
        out.append(text.substr(runStart, i - runStart));
        out += escaped;
        runStart = i + 1;
    }
    out.append(text.substr(runStart));
}

} // namespace TealProxy::ReadMode
