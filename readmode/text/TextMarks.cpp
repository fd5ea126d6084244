#include "readmode/text/TextMarks.h"

#include "base/text/CodePage.h"
#include "readmode/text/CodePoints.h"
#include "readmode/text/InstalledFonts.h"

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
// script other than those drawn one glyph per character. Right-to-left letters are left to their
// stretch (Stretch::NeedsOwnText).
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

// A combining mark (not a joiner): drawn on the letter before it.
bool IsCombiningMark(UChar32 c)
{
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

// A character the text layer, read from the glyphs, never holds as it stands: a joiner or
// non-joiner (no glyph of its own), or a combining mark (drawn apart from its letter, before or
// after it, in Arabic and Hebrew; one glyph with its letter, the precomposed one, in Latin).
bool JoinsItsLetter(UChar32 c)
{
    constexpr UChar32 kZeroWidthNonJoiner = 0x200C;
    constexpr UChar32 kZeroWidthJoiner = 0x200D;
    return c == kZeroWidthNonJoiner || c == kZeroWidthJoiner || IsCombiningMark(c);
}

// What a stretch between two line-break opportunities holds.
struct Stretch
{
    bool ownText = false;     // a character whose glyph the text layer misnames
    bool joins = false;       // a joiner or a combining mark
    bool rightToLeft = false; // a right-to-left letter
    bool leftToRight = false; // a left-to-right letter or a digit

    // A right-to-left letter is misnamed too: the converter names an Arabic-script letter by the
    // presentation form of its glyph (a lam-alef by one ligature), and draws a Hebrew word from its
    // left end, which a reader that does not reorder copies last letter first. A stretch of both
    // directions keeps the converter's text for its right-to-left letters, marks and joiners: no one
    // order of a replacement text would read back right.
    bool NeedsOwnText() const { return ownText || ((joins || rightToLeft) && !(rightToLeft && leftToRight)); }

    void Add(const Stretch& other)
    {
        ownText = ownText || other.ownText;
        joins = joins || other.joins;
        rightToLeft = rightToLeft || other.rightToLeft;
        leftToRight = leftToRight || other.leftToRight;
    }
};

Stretch Holding(const std::u16string& text)
{
    Stretch stretch;
    for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
        UChar32 c = 0;
        U16_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
        if (JoinsItsLetter(c)) {
            stretch.joins = true;
        } else {
            stretch.ownText = stretch.ownText || NeedsOwnText(c);
        }
        switch (u_charDirection(c)) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
            stretch.rightToLeft = true;
            break;
        case U_LEFT_TO_RIGHT:
        case U_EUROPEAN_NUMBER:
        case U_ARABIC_NUMBER:
            stretch.leftToRight = true;
            break;
        default:
            break;
        }
    }
    return stretch;
}

// A text of ASCII alone never needs its own text: it is written as it stands.
bool MayNeedOwnText(const std::string& text)
{
    constexpr unsigned char kFirstNonAscii = 0x80;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= kFirstNonAscii) {
            return true;
        }
    }
    return false;
}

// The replacement text of a marked stretch. Readers put the text of a right-to-left run into reading
// order themselves, from its characters in the order their glyphs stand on the sheet, right to left
// reversed: a stretch of right-to-left letters is given so (its characters last to first), and led
// by a right-to-left mark when its last character is a mark or a joiner, which a reader would take
// for part of the left-to-right text before it. A stretch holding no right-to-left letter is given
// as it stands.
// The text's characters last to first.
std::u16string Reversed(std::u16string_view text)
{
    std::u16string reversed;
    reversed.reserve(text.size() + 1);
    for (int32_t i = static_cast<int32_t>(text.size()); i > 0;) {
        UChar32 c = 0;
        U16_PREV(text.data(), 0, i, c);
        if (U_IS_BMP(c)) {
            reversed += static_cast<char16_t>(c);
        } else {
            reversed += U16_LEAD(c);
            reversed += U16_TRAIL(c);
        }
    }
    return reversed;
}

std::u16string ReplacementText(const std::u16string& text, const Stretch& stretch)
{
    if (!stretch.rightToLeft || stretch.leftToRight) {
        return text;
    }
    UChar32 last = 0;
    U16_GET(text.data(), 0, static_cast<int32_t>(text.size()) - 1, static_cast<int32_t>(text.size()), last);
    return (isRightToLeftCharacter(last) ? u"" : u"\u200F") + Reversed(text);
}

// The most combining marks drawn on one letter: no script writes more, and a letter with hundreds
// of them would draw a bar of them over the lines above it.
constexpr std::size_t kMostMarksDrawn = 8;

// The stretch as the page draws it (its own text keeps every character): a character that no
// installed font has becomes the replacement character, which the converter draws, so that the sheet
// shows something stands there; a combining mark with no letter before it (at the start of a value
// or after a blank) stands on a no-break space, as marks are shown alone, which gives its text a
// glyph to stand on (the converter draws it on nothing); a letter draws its first kMostMarksDrawn
// marks.
std::u16string Drawn(const std::u16string& text)
{
    constexpr char16_t kReplacement = u'\uFFFD';
    constexpr char16_t kNoBreakSpace = u'\u00A0';
    std::u16string out;
    std::size_t marks = 0; // on the last letter
    for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
        const int32_t start = i;
        UChar32 c = 0;
        U16_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
        if (IsCombiningMark(c)) {
            if (start == 0) {
                out += kNoBreakSpace;
            }
            if (++marks > kMostMarksDrawn) {
                continue;
            }
        } else {
            marks = 0;
        }
        if (anyFontHas(static_cast<char32_t>(c))) {
            out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        } else {
            out += kReplacement;
        }
    }
    return out;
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

std::string TextMarks::Marked(const std::string& text, const WordMarkup& markup, const Ink& ink)
{
    if (joining_) {
        return markup(WideToCodePage(Drawn(CodePageToWide(text))));
    }
    if (!MayNeedOwnText(text)) {
        return markup(text);
    }
    const std::u16string wide = CodePageToWide(text);
    const Stretch holds = Holding(wide);
    if (!holds.ownText && !holds.joins && !holds.rightToLeft) {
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
    // Chinese text several times slower to convert. A stretch of right-to-left letters has its own
    // (its replacement text runs the other way).
    constexpr std::size_t kMostUnitsPerMark = 8;
    std::string out;
    std::u16string marked;
    Stretch markedHolds;
    // A stretch without a mark, written once the next one is known: a stretch that ends in a hyphen
    // is written together with the next (escapeSheetHtml keeps a hyphen with the character after it).
    std::u16string plain;
    const auto flushPlain = [&] {
        if (!plain.empty()) {
            out += markup(WideToCodePage(plain));
            plain.clear();
        }
    };
    const auto flush = [&] {
        if (!marked.empty()) {
            texts_.push_back({ReplacementText(marked, markedHolds), ink});
            out += "<span style='color:#" + Colour(texts_.size()) + "'>" +
                   markup(WideToCodePage(Drawn(marked))) + "</span>";
            marked.clear();
            markedHolds = {};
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
        const Stretch holds = Holding(word);
        if (!word.empty() && texts_.size() < kMostTextMarks && holds.NeedsOwnText()) {
            if (holds.rightToLeft || markedHolds.rightToLeft ||
                marked.size() + word.size() > kMostUnitsPerMark) {
                flush();
            }
            flushPlain();
            marked += word;
            markedHolds.Add(holds);
        } else {
            flush();
            if (plain.empty() || plain.back() != u'-') {
                flushPlain();
            }
            plain += word;
        }
        if (last < end) {
            flush();
            plain += wide.substr(static_cast<std::size_t>(last), static_cast<std::size_t>(end - last));
            flushPlain();
        }
    }
    flush();
    flushPlain();
    return out;
}

std::string TextMarks::MarkedWord(const std::string& text, const WordMarkup::Pieces& pieces, const Ink& ink)
{
    const std::u16string wide = CodePageToWide(text);
    const Stretch holds = Holding(wide);
    if (joining_ || texts_.size() >= kMostTextMarks || !holds.NeedsOwnText()) {
        return pieces();
    }
    texts_.push_back({ReplacementText(wide, holds), ink});
    const std::string colour = Colour(texts_.size());
    // The pieces are written unmarked, in the word's colour.
    struct Joining
    {
        bool& joining;
        explicit Joining(bool& flag) : joining(flag) { joining = true; }
        ~Joining() { joining = false; }
        Joining(const Joining&) = delete;
        Joining& operator=(const Joining&) = delete;
    } joining(joining_);
    return "<span style='color:#" + colour + "'>" + pieces() + "</span>";
}

WordMarkup TextMarks::Marking(WordMarkup markup, const Ink& ink)
{
    WordMarkup marking([this, markup = std::move(markup), ink](const std::string& text) {
        return Marked(text, markup, ink);
    });
    marking.word = [this, ink](const std::string& text, const WordMarkup::Pieces& pieces) {
        return MarkedWord(text, pieces, ink);
    };
    return marking;
}

std::vector<OwnText> TextMarks::Take()
{
    return std::exchange(texts_, {});
}

bool GivenLastCharacterFirst(const std::u16string& text)
{
    const Stretch stretch = Holding(text);
    return stretch.rightToLeft && !stretch.leftToRight;
}

std::u16string InReadingOrder(const std::u16string& text)
{
    if (!GivenLastCharacterFirst(text)) {
        return text;
    }
    const std::u16string_view letters =
        !text.empty() && text.front() == u'\u200F' ? std::u16string_view(text).substr(1) : text;
    return Reversed(letters);
}

std::size_t MarkOfColour(unsigned red, unsigned green, unsigned blue)
{
    if (red < kFirstRed || red > kLastRed || green > 0xFF || blue > 0xFF) {
        return 0;
    }
    return (std::size_t{red - kFirstRed} << 16) | (std::size_t{green} << 8) | blue;
}

} // namespace TealProxy::ReadMode
