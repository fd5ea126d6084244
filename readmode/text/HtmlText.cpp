#include "readmode/text/HtmlText.h"

#include <string_view>

namespace TealProxy::ReadMode {

std::string escapeHtml(const std::string& text)
{
    constexpr std::string_view kNbsp = "&nbsp;";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '&':
            out += std::string_view(text).substr(i, kNbsp.size()) == kNbsp ? "&" : "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\n':
            out += "<br>";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace TealProxy::ReadMode
