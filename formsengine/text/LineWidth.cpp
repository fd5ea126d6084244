// Line widths in characters and cuts between user-perceived characters, over ICU.
#include "formsengine/text/LineWidth.h"

#include "base/text/CodePage.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace Forms::Engine {

namespace {

// Text of the first 128 characters alone, as most message text is, is one character a byte.
bool Ascii(std::string_view text)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative and pass a plain
    // < 0x80 test.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

icu::UnicodeString Wide(std::string_view text)
{
    const std::u16string wide = TextConversion::CodePageToWide(text);
    return {wide.data(), static_cast<int32_t>(wide.size())};
}

std::unique_ptr<icu::BreakIterator> NewCharacterIterator()
{
    UErrorCode status = U_ZERO_ERROR;
    // The root locale gives the default grapheme cluster rules, untailored for any language.
    std::unique_ptr<icu::BreakIterator> made(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !made) {
        throw std::runtime_error(std::string("no character break iterator: ") + u_errorName(status));
    }
    return made;
}

// The boundaries of user-perceived characters (extended grapheme clusters), one iterator a thread.
icu::BreakIterator& Characters()
{
    // A break iterator keeps the text and its position, so each thread creates its own on first
    // use instead of sharing one.
    thread_local std::unique_ptr<icu::BreakIterator> iterator;
    if (!iterator) {
        iterator = NewCharacterIterator();
    }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the thread's iterator lives as long as the thread
    return *iterator;
}

} // namespace

std::size_t LineWidth(std::string_view text)
{
    // For pure ASCII the byte count is the character count; otherwise code points are counted
    // after conversion to UTF-16, so a surrogate pair counts once.
    return Ascii(text) ? text.size() : static_cast<std::size_t>(Wide(text).countChar32());
}

std::size_t LastLineWidth(std::string_view text)
{
    const std::size_t nl = text.rfind('\n');
    return LineWidth(nl == std::string_view::npos ? text : text.substr(nl + 1));
}

std::size_t WrapCut(std::string_view text, std::size_t width, bool wholeLine)
{
    if (Ascii(text)) {
        // ASCII fast path: each byte is one character. For "ab cd ef" with width 5, fits is 5, the
        // last blank of "ab cd" is at 2, and 3 is returned.
        const std::size_t fits = std::min(width, text.size());
        const std::size_t blank = text.substr(0, fits).rfind(' ');
        return blank == std::string_view::npos ? fits : blank + 1;
    }
    const icu::UnicodeString wide = Wide(text);
    icu::BreakIterator& characters = Characters();
    characters.setText(wide);
    int32_t cut = 0;
    int32_t afterBlank = 0;
    std::size_t count = 0;
    for (int32_t at = characters.first(), next = characters.next(); next != icu::BreakIterator::DONE;
         at = next, next = characters.next()) {
        // Adds the code points of each whole cluster and stops before the first cluster that would
        // pass width, so a cut never splits a cluster.
        count += static_cast<std::size_t>(wide.countChar32(at, next - at));
        if (count > width) {
            break;
        }
        cut = next;
        // A cluster whose last UTF-16 unit is a blank marks the latest cut that wraps after a
        // word.
        if (wide[next - 1] == u' ') {
            afterBlank = next;
        }
    }
    cut = afterBlank != 0 ? afterBlank : cut;
    if (cut == 0 && wholeLine) {
        // Nothing fitted: moveIndex32 steps width code points from the start, so the cut falls
        // between code points. With width 0 the cut stays 0.
        cut = wide.moveIndex32(0, static_cast<int32_t>(std::min<std::size_t>(width, INT32_MAX)));
    }
    // The byte length comes from converting the chosen UTF-16 prefix back to the code page.
    return TextConversion::WideToCodePage(
               std::u16string_view(wide.getBuffer(), static_cast<std::size_t>(cut)))
        .size();
}

} // namespace Forms::Engine
