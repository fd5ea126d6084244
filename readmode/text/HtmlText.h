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
// A text of the message, its template or its definitions as the print page shows it. Every text the
// print page shows goes through here, in whatever place (header band, title, heading, label, field,
// cell, matrix heading, diagram box, note): the converter draws a text that mixes right-to-left
// letters with anything else over its neighbours unless it is written word by word. A text that
// holds right-to-left letters is laid out by bidiWordsHtml, each word written by word, in the
// direction of its first strong letter; any other text as other writes it. The element holding it
// takes sheetDirection(text).
std::string sheetHtml(const std::string& text, const WordMarkup& word, const WordMarkup& other);
// sheetHtml with one markup for words and other texts.
std::string sheetHtml(const std::string& text, const WordMarkup& markup = escapeHtml);
// The attribute that gives the element holding sheetHtml(text) the direction its words were laid out
// for: " dir='rtl'" for a text whose first strong letter is right to left, " dir='ltr'" for another
// text that holds right-to-left letters (in a right-to-left document too), "" for any other text.
std::string sheetDirection(const std::string& text);
// What follows the open start tag of the element holding a text: the text's direction, the tag's ">"
// and the text as sheetHtml writes it ("<td" + sheetText(text) + "</td>").
std::string sheetText(const std::string& text, const WordMarkup& markup = escapeHtml);
std::string sheetText(const std::string& text, const WordMarkup& word, const WordMarkup& other);
// escapeHtml of the text appended to out.
void appendEscapedHtml(std::string_view text, std::string& out);

} // namespace TealProxy::ReadMode
