#include "readmode/text/HtmlText.h"

#include "readmode/text/CodePoints.h"

#include <string_view>

namespace TealProxy::ReadMode {

std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    appendEscapedHtml(text, out);
    return out;
}

std::string escapeHtmlWrapping(const std::string& text)
{
    return hasRightToLeft(text) ? breakAfterSpaces(escapeHtml(text)) : escapeHtml(text);
}

std::string breakAfterSpaces(const std::string& escaped)
{
    // Written as a reference, so that it holds in any code page.
    constexpr std::string_view kBreak = "&#8203;";
    std::string out;
    out.reserve(escaped.size() + escaped.size() / 4);
    for (char c : escaped) {
        out += c;
        if (c == ' ') {
            out += kBreak;
        }
    }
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
