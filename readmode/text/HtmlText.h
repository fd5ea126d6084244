// Plain model text as an HTML fragment, for the writers that put model texts into HTML or into
// JSON that the browser inserts as HTML.
#pragma once

#include <string>
#include <string_view>

namespace TealProxy::ReadMode {

// "&" -> "&amp;" (an existing "&nbsp;" survives), "<" -> "&lt;", ">" -> "&gt;", line feed ->
// "<br>". Quotes are left alone: the result is element content, never an attribute value.
std::string escapeHtml(const std::string& text);
// escapeHtml of the text appended to out.
void appendEscapedHtml(std::string_view text, std::string& out);

} // namespace TealProxy::ReadMode
