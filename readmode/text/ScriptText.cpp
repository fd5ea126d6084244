/*
 * Escapes a UTF-8 text byte by byte for a JS string literal, copying each byte that needs no
 * escape as it stands.
 */
#include "readmode/text/ScriptText.h"

#include <string_view>

namespace TealProxy::ReadMode {

std::string escapeJsString(const std::string& text)
{
    constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
    constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";
    const std::string_view in(text);
    std::string out;
    // An eighth more room for the escapes, so that most texts need no reallocation.
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '/':
            // Only a slash right after '<' is escaped; other slashes stay as they are.
            out += i > 0 && in[i - 1] == '<' ? "\\/" : "/";
            break;
        default:
            // U+2028 and U+2029 are three UTF-8 bytes each; matching all three and then skipping
            // the last two leaves the bytes of other characters untouched.
            if (in.substr(i, 3) == kLineSeparator) {
                out += "\\u2028";
                i += 2;
            } else if (in.substr(i, 3) == kParagraphSeparator) {
                out += "\\u2029";
                i += 2;
            } else {
                out += c;
            }
        }
    }
    return out;
}

} // namespace TealProxy::ReadMode
