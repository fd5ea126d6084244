// Plain model text as an HTML fragment, for the writers that put model texts into HTML or into
// JSON that the browser inserts as HTML.
#pragma once

#include "readmode/text/BidiWords.h"

#include <string>
#include <string_view>

namespace TealProxy::ReadMode {

// "&" -> "&amp;" (an existing "&nbsp;" survives), "<" -> "&lt;", ">" -> "&gt;", line feed ->
// "<br>". Quotes are left alone: the result is element content, never an attribute value.
std::string escapeHtml(const std::string& text);
// escapeHtml with a break opportunity (<wbr>) after every hyphen and inside every run of 16
// characters without a blank or hyphen, so that long coded values and designators wrap in a narrow
// box instead of pushing what follows off the sheet. Breaks fall only between whole characters.
std::string escapeHtmlBreakable(const std::string& text);
// A text that holds right-to-left letters as bidiWordsHtml lays it out, each word written by word, in
// the direction of its first strong letter; any other text as other writes it.
std::string escapeHtmlWrapping(const std::string& text, const WordMarkup& word, const WordMarkup& other);
// escapeHtml of the text appended to out.
void appendEscapedHtml(std::string_view text, std::string& out);

} // namespace TealProxy::ReadMode
