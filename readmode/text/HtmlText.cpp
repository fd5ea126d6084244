#include "readmode/text/HtmlText.h"

#include "base/text/CodePage.h"
#include "readmode/text/BidiWords.h"
#include "readmode/text/CodePoints.h"
#include "readmode/text/LongWords.h"
#include "readmode/text/OpenEmbeddings.h"
#include "readmode/text/WordBlocks.h"

#include <string_view>
#include <vector>

using TextConversion::CodePageToWide;
using TextConversion::WideToCodePage;

namespace TealProxy::ReadMode {

std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    appendEscapedHtml(text, out);
    return out;
}

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// The bytes of the character (UTF-8) or the "&nbsp;" that starts at i.
std::size_t CharacterAt(std::string_view text, std::size_t i)
{
    constexpr std::string_view kNbsp = "&nbsp;";
    if (text.substr(i, kNbsp.size()) == kNbsp) {
        return kNbsp.size();
    }
    std::size_t end = i + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
        ++end;
    }
    return end - i;
}

// escapeHtml of the text appended to out, the line breaking before each hyphen that a character
// follows and never after it: a reader takes a hyphen at the end of a line for one that only breaks
// a word there, and leaves it out of the copied text.
void AppendSheetHtml(std::string_view text, std::string& out)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-') {
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] == '-') {
            ++end;
        }
        if (end == text.size() || IsBlank(text[end])) {
            i = end - 1;
            continue;
        }
        end += CharacterAt(text, end);
        appendEscapedHtml(text.substr(start, i - start), out);
        out += "<wbr><span class='zul-pdf-hyphen'>";
        appendEscapedHtml(text.substr(i, end - i), out);
        out += "</span>";
        start = end;
        i = end - 1;
    }
    appendEscapedHtml(text.substr(start), out);
}

// Whether the text may hold a word of more than kLongestUnbrokenRun characters: a run of more bytes
// without a blank or hyphen (no character has fewer than one byte).
bool MayHoldLongWord(std::string_view text)
{
    std::size_t run = 0;
    for (const char c : text) {
        run = IsBlank(c) || c == '-' ? 0 : run + 1;
        if (run > kLongestUnbrokenRun) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string escapeSheetHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    AppendSheetHtml(text, out);
    return out;
}

std::string escapeHtmlBreakable(const std::string& text)
{
    if (!MayHoldLongWord(text)) {
        return escapeSheetHtml(text);
    }
    const std::u16string wide = CodePageToWide(text);
    const std::vector<LongWord> words = longWords(wide);
    std::string out;
    out.reserve(text.size());
    const auto append = [&wide, &out](std::size_t from, std::size_t to) {
        AppendSheetHtml(WideToCodePage(wide.substr(from, to - from)), out);
    };
    std::size_t written = 0;
    for (const LongWord& word : words) {
        // The hyphens before the word go into its block: the line breaks before them, not after.
        std::size_t start = word.start;
        while (start > written && wide[start - 1] == u'-') {
            --start;
        }
        append(written, start);
        out += "<span class='zul-pdf-long'>";
        for (const std::size_t at : word.breaks) {
            append(start, at);
            out += "<wbr>";
            start = at;
        }
        append(start, word.end);
        out += "</span>";
        written = word.end;
    }
    append(written, wide.size());
    return out;
}

SheetLayout sheetLayout(const std::string& text)
{
    const std::string shown = withoutOpenEmbeddings(text);
    return {hasRightToLeft(shown), startsRightToLeft(shown)};
}

std::string sheetHtml(const std::string& part, const SheetLayout& layout, const WordMarkup& word,
                      const WordMarkup& other)
{
    const std::string shown = withoutOpenEmbeddings(part);
    if (!layout.wordByWord) {
        return other(shown);
    }
    const std::vector<std::string> blocks = wordBlocks(shown);
    if (blocks.size() == 1) {
        return bidiWordsHtml(shown, layout.rightToLeft, word);
    }
    std::string out;
    for (const std::string& block : blocks) {
        out += "<div class='zul-pdf-lines'>" + bidiWordsHtml(block, layout.rightToLeft, word) + "</div>";
    }
    return out;
}

std::string sheetHtml(const std::string& text, const WordMarkup& word, const WordMarkup& other)
{
    return sheetHtml(text, sheetLayout(text), word, other);
}

std::string sheetHtml(const std::string& text, const WordMarkup& markup)
{
    return sheetHtml(text, markup, markup);
}

std::string sheetDirection(const SheetLayout& layout)
{
    if (layout.rightToLeft) {
        return " dir='rtl'";
    }
    return layout.wordByWord ? " dir='ltr'" : "";
}

std::string sheetDirection(const std::string& text)
{
    return sheetDirection(sheetLayout(text));
}

std::string sheetText(const std::string& text, const WordMarkup& markup)
{
    return sheetText(text, markup, markup);
}

std::string sheetText(const std::string& text, const WordMarkup& word, const WordMarkup& other)
{
    const SheetLayout layout = sheetLayout(text);
    return sheetDirection(layout) + ">" + sheetHtml(text, layout, word, other);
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
