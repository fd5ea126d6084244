/*
 * Turns caption text into title case or full upper case, and upper-cases a text's first letter,
 * working in UTF-16 through ICU so each step moves by whole code points. toTitleCase lower-cases
 * the whole text first, then walks it word by word between separators, choosing for each word
 * whether to upper-case all of it, its first code point or none of it; convertCaption chooses
 * between that and full upper case and then drops a closing full stop.
 */
#include "readmode/text/Captions.h"

#include "base/text/CodePage.h"
#include "proxy/definition/TextCase.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

using TextConversion::CodePageToWide;
using TextConversion::WideToCodePage;

namespace TealProxy::ReadMode {

namespace {

// Words left in lower case inside a caption; the match is exact, so it only works because the text
// is lowered first.
constexpr std::array<std::u16string_view, 16> kSmallWords = {u"a",  u"an",  u"the", u"at", u"by", u"for",
                                                             u"in", u"of",  u"on",  u"to", u"up", u"and",
                                                             u"as", u"but", u"or",  u"nor"};
// A word made only of these letters ("hq", "mgmt") is upper-cased whole; "y" is not among them, so
// "ny" only gets a capital first letter.
constexpr std::u16string_view kConsonants = u"bcdfghjklmnpqrstvwxz";

bool IsSeparator(char16_t c)
{
    return c == u' ' || c == u',' || c == u'/' || c == u'-';
}

bool OnlyConsonants(std::u16string_view word)
{
    return std::all_of(word.begin(), word.end(),
                       [](char16_t c) { return kConsonants.find(c) != std::u16string_view::npos; });
}

bool IsSmallWord(std::u16string_view word)
{
    return std::find(kSmallWords.begin(), kSmallWords.end(), word) != kSmallWords.end();
}

// Appends the code points of text[from, to), upper-cased.
void AppendUpper(icu::UnicodeString& out, const icu::UnicodeString& text, int32_t from, int32_t to)
{
    // moveIndex32 steps over a whole surrogate pair, so a letter outside the BMP is upper-cased as
    // one code point.
    for (int32_t i = from; i < to; i = text.moveIndex32(i, 1)) {
        out.append(static_cast<UChar32>(u_toupper(text.char32At(i))));
    }
}

} // namespace

std::string toTitleCase(const std::string& text)
{
    std::u16string lowered = CodePageToWide(LowerText(text));
    const icu::UnicodeString in(lowered.data(), static_cast<int32_t>(lowered.size()));
    const int32_t length = in.length();
    icu::UnicodeString out;
    int32_t start = 0;
    while (start < length) {
        if (IsSeparator(in.charAt(start))) {
            out.append(in.charAt(start++));
            continue;
        }
        int32_t end = start;
        while (end < length && !IsSeparator(in.charAt(end))) {
            ++end;
        }
        std::u16string_view word(lowered.data() + start, static_cast<std::size_t>(end - start));
        int32_t upperTo = start;
        if (OnlyConsonants(word)) {
            upperTo = end;
        } else if (start == 0 || end == length || in.charAt(end) == u',' || !IsSmallWord(word)) {
            upperTo = in.moveIndex32(start, 1);
        }
        AppendUpper(out, in, start, upperTo);
        out.append(in, upperTo, end - upperTo);
        start = end;
    }
    // Blanks at either end were copied like any separator and are dropped here.
    out.trim();
    return WideToCodePage(std::u16string_view(out.getBuffer(), static_cast<std::size_t>(out.length())));
}

std::string convertCaption(const std::string& text, bool convertCaptions)
{
    std::string caption = convertCaptions ? toTitleCase(text) : UpperText(text);
    // Only one full stop is dropped: "Done.." becomes "Done.".
    if (!caption.empty() && caption.back() == '.') {
        caption.pop_back();
    }
    return caption;
}

} // namespace TealProxy::ReadMode

namespace TealProxy::ReadMode {

std::string upperFirst(const std::string& text)
{
    std::u16string wide = CodePageToWide(text);
    const icu::UnicodeString in(wide.data(), static_cast<int32_t>(wide.size()));
    if (in.isEmpty()) {
        return text;
    }
    icu::UnicodeString out;
    const int32_t second = in.moveIndex32(0, 1);
    AppendUpper(out, in, 0, second);
    out.append(in, second, in.length() - second);
    return WideToCodePage(std::u16string_view(out.getBuffer(), static_cast<std::size_t>(out.length())));
}

} // namespace TealProxy::ReadMode
