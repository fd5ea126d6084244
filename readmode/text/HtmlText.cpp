#include "readmode/text/HtmlText.h"

#include "readmode/text/BidiWords.h"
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

std::string escapeHtmlBreakable(const std::string& text)
{
    // Characters of an unbroken run after which the line may break.
    constexpr std::size_t kLongestUnbrokenRun = 16;
    std::string out;
    std::string piece;
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool startsCharacter = (c & 0xC0U) != 0x80U;
        if (startsCharacter && run >= kLongestUnbrokenRun) {
            out += escapeHtml(piece) + "<wbr>";
            piece.clear();
            run = 0;
        }
        piece += text[i];
        if (c == ' ' || c == '\n' || c == '\t') {
            run = 0;
        } else if (c == '-') {
            out += escapeHtml(piece) + "<wbr>";
            piece.clear();
            run = 0;
        } else if (startsCharacter) {
            ++run;
        }
    }
    out += escapeHtml(piece);
    return out;
}

std::string sheetHtml(const std::string& text, const WordMarkup& word, const WordMarkup& other)
{
    return hasRightToLeft(text) ? bidiWordsHtml(text, startsRightToLeft(text), word) : other(text);
}

std::string sheetHtml(const std::string& text, const WordMarkup& markup)
{
    return sheetHtml(text, markup, markup);
}

std::string sheetDirection(const std::string& text)
{
    if (startsRightToLeft(text)) {
        return " dir='rtl'";
    }
    return hasRightToLeft(text) ? " dir='ltr'" : "";
}

std::string sheetText(const std::string& text, const WordMarkup& markup)
{
    return sheetText(text, markup, markup);
}

std::string sheetText(const std::string& text, const WordMarkup& word, const WordMarkup& other)
{
    return sheetDirection(text) + ">" + sheetHtml(text, word, other);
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
