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
// escapeHtml for the print page: the line breaks before a hyphen that a character follows, never
// after it (a reader drops a hyphen that ends a line as one that only breaks a word).
std::string escapeSheetHtml(const std::string& text);
// escapeSheetHtml in which a word of more than 16 characters without a blank or hyphen (a long coded
// value or designator) wraps in a narrow box instead of pushing what follows off the sheet: the word
// is a block no wider than its box ("zul-pdf-long"), so it stands whole wherever it fits, and breaks
// inside (<wbr>) only where it cannot, at the places longWords gives (between whole characters, none
// of them joined to the next).
std::string escapeHtmlBreakable(const std::string& text);
// How a text is laid out on the sheet, decided once for the element that holds it and for every
// part of the text written into it: word by word (the text holds right-to-left letters), and in the
// direction of its first strong letter. Direction controls left open at the end of a line are left
// out first (withoutOpenEmbeddings).
struct SheetLayout
{
    bool wordByWord = false;
    bool rightToLeft = false;
};
SheetLayout sheetLayout(const std::string& text);

// A text of the message, its template or its definitions as the print page shows it. Every text the
// print page shows goes through here, in whatever place (header band, title, heading, label, field,
// cell, matrix heading, diagram box, note): the converter draws a text that mixes right-to-left
// letters with anything else over its neighbours unless it is written word by word. A text that
// holds right-to-left letters is laid out by bidiWordsHtml, each word written by word, in the
// direction of its first strong letter (a long one in blocks of lines, "zul-pdf-lines", as
// wordBlocks cuts it); any other text as other writes it. The element holding it
// takes sheetDirection(text). Direction controls left open at the end of a line are left out.
std::string sheetHtml(const std::string& text, const WordMarkup& word, const WordMarkup& other);
// sheetHtml with one markup for words and other texts.
std::string sheetHtml(const std::string& text, const WordMarkup& markup = escapeSheetHtml);
// A part of a text laid out as the whole text is (layout is sheetLayout of the whole): a text shown
// in two boxes reads in one direction in both, words and boxes alike.
std::string sheetHtml(const std::string& part, const SheetLayout& layout, const WordMarkup& word,
                      const WordMarkup& other);
// The attribute that gives the element holding sheetHtml(text) the direction its words were laid out
// for: " dir='rtl'" for a text whose first strong letter is right to left, " dir='ltr'" for another
// text that holds right-to-left letters (in a right-to-left document too), "" for any other text.
std::string sheetDirection(const std::string& text);
std::string sheetDirection(const SheetLayout& layout);
// What follows the open start tag of the element holding a text: the text's direction, the tag's ">"
// and the text as sheetHtml writes it ("<td" + sheetText(text) + "</td>").
std::string sheetText(const std::string& text, const WordMarkup& markup = escapeSheetHtml);
std::string sheetText(const std::string& text, const WordMarkup& word, const WordMarkup& other);
// escapeHtml of the text appended to out.
void appendEscapedHtml(std::string_view text, std::string& out);

} // namespace TealProxy::ReadMode
