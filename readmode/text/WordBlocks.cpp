#include "readmode/text/WordBlocks.h"

#include "base/text/CodePage.h"

#include <string_view>

using TextConversion::CodePageToWide;
using TextConversion::WideToCodePage;

namespace TealProxy::ReadMode {

namespace {

bool IsWordEnd(char16_t c)
{
    return c == u' ' || c == u'\n';
}

// The change of the embedding depth at a direction control.
int DepthChange(char16_t c)
{
    switch (c) {
    case u'\u202A': // embeddings and overrides
    case u'\u202B':
    case u'\u202D':
    case u'\u202E':
    case u'\u2066': // isolates
    case u'\u2067':
    case u'\u2068':
        return 1;
    case u'\u202C':
    case u'\u2069':
        return -1;
    default:
        return 0;
    }
}

bool EndsSentence(char16_t c)
{
    return c == u'.' || c == u'!' || c == u'?' || c == u'\u061F' || c == u'\u06D4' || c == u'\u0964';
}

// Where the first part of the text ends: the place of the line feed or blank that ends it, or the
// text's size when the text holds no more than kMostWordsPerBlock words or cannot be cut.
std::size_t FirstPartEnd(std::u16string_view text)
{
    std::size_t words = 0;
    std::size_t lineFeed = 0;
    std::size_t blank = 0;
    std::size_t sentenceEnd = 0;
    std::size_t sentenceWords = 0;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (!IsWordEnd(c)) {
            if (i == 0 || IsWordEnd(text[i - 1])) {
                if (++words > kMostWordsPerBlock) {
                    break;
                }
            }
            depth = std::max(0, depth + DepthChange(c));
            continue;
        }
        if (c == u'\n') {
            lineFeed = i;
            depth = 0; // a line's embeddings end with it
        } else if (depth == 0 && i > 0 && !IsWordEnd(text[i - 1])) {
            blank = i;
            if (EndsSentence(text[i - 1])) {
                sentenceEnd = i;
                sentenceWords = words;
            }
        }
    }
    if (words <= kMostWordsPerBlock) {
        return text.size();
    }
    if (lineFeed > 0) {
        return lineFeed;
    }
    if (sentenceEnd > 0 && sentenceWords > kMostWordsPerBlock / 2) {
        return sentenceEnd;
    }
    return blank > 0 ? blank : text.size();
}

} // namespace

std::vector<std::string> wordBlocks(const std::string& text)
{
    std::size_t blanks = 0;
    for (const char c : text) {
        blanks += c == ' ' || c == '\n' ? 1 : 0;
    }
    if (blanks < kMostWordsPerBlock) {
        return {text};
    }
    const std::u16string wide = CodePageToWide(text);
    std::vector<std::string> parts;
    std::u16string_view rest = wide;
    while (true) {
        const std::size_t end = FirstPartEnd(rest);
        parts.push_back(WideToCodePage(std::u16string(rest.substr(0, end))));
        if (end >= rest.size()) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return parts;
}

} // namespace TealProxy::ReadMode
