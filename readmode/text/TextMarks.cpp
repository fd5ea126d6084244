#include "readmode/text/TextMarks.h"

#include "base/text/CodePage.h"

#include <cstdio>
#include <stdexcept>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>
#include <utility>

using TextConversion::CodePageToWide;
using TextConversion::WideToCodePage;

namespace TealProxy::ReadMode {

namespace {

// The mark n is the colour (1 + n / 65536, n / 256 % 256, n % 256): red 1 to 15 of 255, which no
// colour of the print stylesheet has.
constexpr unsigned kFirstRed = 1;
constexpr unsigned kLastRed = 15;

// A character whose glyph the converter's text layer may misname: past the first plane, or of a
// script other than those drawn one glyph per character. Right-to-left letters are left alone.
bool NeedsOwnText(UChar32 c)
{
    constexpr UChar32 kLastOfFirstPlane = 0xFFFF;
    if (c > kLastOfFirstPlane) {
        return true;
    }
    const UCharDirection direction = u_charDirection(c);
    if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(c, &status)) {
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_ARMENIAN:
    case USCRIPT_GEORGIAN:
        return false;
    default:
        return U_SUCCESS(status);
    }
}

// Whether the stretch holds such a character. (A stretch holds no right-to-left letter beside one:
// the writers split such words into pieces of one kind first.)
bool NeedsOwnText(const std::u16string& text)
{
    for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
        if (NeedsOwnText(c)) {
            return true;
        }
    }
    return false;
}

// Only a character of three or more UTF-8 bytes (or of a code page byte of 0xE0 or above) can need
// its own text: a text without one is written as it stands.
bool MayNeedOwnText(const std::string& text)
{
    constexpr unsigned char kThreeByteLead = 0xE0;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= kThreeByteLead) {
            return true;
        }
    }
    return false;
}

std::string Colour(std::size_t mark)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", static_cast<unsigned>(kFirstRed + (mark >> 16)),
                  static_cast<unsigned>((mark >> 8) & 0xFF), static_cast<unsigned>(mark & 0xFF));
    return text;
}

} // namespace

TextMarks::TextMarks() = default;
TextMarks::~TextMarks() = default;

std::string TextMarks::Marked(const std::string& text, const WordMarkup& markup)
{
    if (!MayNeedOwnText(text)) {
        return markup(text);
    }
    const std::u16string wide = CodePageToWide(text);
    if (!NeedsOwnText(wide)) {
        return markup(text);
    }
    if (!breaks_) {
        UErrorCode status = U_ZERO_ERROR;
        breaks_.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !breaks_) {
            throw std::runtime_error(std::string("Line breaking of a text failed: ") + u_errorName(status));
        }
    }
    const icu::UnicodeString unicode(false, wide.data(), static_cast<int32_t>(wide.size()));
    breaks_->setText(unicode);
    // Stretches that need a mark and follow each other without a blank (ideographs, which may break
    // after every character) share one, up to a few characters: a span per character made a page of
    // Chinese text several times slower to convert.
    constexpr std::size_t kMostUnitsPerMark = 8;
    std::string out;
    std::u16string marked;
    const auto flush = [&] {
        if (!marked.empty()) {
            texts_.push_back(marked);
            out += "<span style='color:#" + Colour(texts_.size()) + "'>" + markup(WideToCodePage(marked)) +
                   "</span>";
            marked.clear();
        }
    };
    int32_t start = breaks_->first();
    for (int32_t end = breaks_->next(); end != icu::BreakIterator::DONE; start = end, end = breaks_->next()) {
        // The stretch without the blanks and line ends after it.
        int32_t last = end;
        while (last > start && u_isUWhiteSpace(wide[static_cast<std::size_t>(last - 1)])) {
            --last;
        }
        const std::u16string word =
            wide.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(last - start));
        if (!word.empty() && texts_.size() < kMostTextMarks && NeedsOwnText(word)) {
            if (marked.size() + word.size() > kMostUnitsPerMark) {
                flush();
            }
            marked += word;
        } else {
            flush();
            out += markup(WideToCodePage(word));
        }
        if (last < end) {
            flush();
            out += markup(WideToCodePage(
                wide.substr(static_cast<std::size_t>(last), static_cast<std::size_t>(end - last))));
        }
    }
    flush();
    return out;
}

WordMarkup TextMarks::Marking(WordMarkup markup)
{
    return [this, markup = std::move(markup)](const std::string& text) { return Marked(text, markup); };
}

std::vector<std::u16string> TextMarks::Take()
{
    return std::exchange(texts_, {});
}

std::size_t MarkOfColour(unsigned red, unsigned green, unsigned blue)
{
    if (red < kFirstRed || red > kLastRed || green > 0xFF || blue > 0xFF) {
        return 0;
    }
    return (std::size_t{red - kFirstRed} << 16) | (std::size_t{green} << 8) | blue;
}

} // namespace TealProxy::ReadMode
