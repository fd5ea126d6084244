// Plain model text as an HTML fragment, for the writers that put model texts into HTML or into
// JSON that the browser inserts as HTML.
#pragma once

#include <string>
#include <string_view>

namespace TealProxy::ReadMode {

// "&" -> "&amp;" (an existing "&nbsp;" survives), "<" -> "&lt;", ">" -> "&gt;", line feed ->
// "<br>". Quotes are left alone: the result is element content, never an attribute value.
std::string escapeHtml(const std::string& text);
// escapeHtml, and in a text that holds right-to-left letters a break opportunity after every space:
// the converter would otherwise lay a run of such words out as one line past its box.
std::string escapeHtmlWrapping(const std::string& text);
// The escaped text with that break opportunity (a zero-width space) after every space.
std::string breakAfterSpaces(const std::string& escaped);
// escapeHtml of the text appended to out.
void appendEscapedHtml(std::string_view text, std::string& out);

} // namespace TealProxy::ReadMode
