#include "readmode/text/LongWords.h"

#include <memory>
#include <stdexcept>
#include <string_view>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace TealProxy::ReadMode {

namespace {

constexpr std::u16string_view kNbsp = u"&nbsp;";
constexpr char16_t kLastAscii = 0x7F;
constexpr UChar32 kZeroWidthNonJoiner = 0x200C;
constexpr UChar32 kZeroWidthJoiner = 0x200D;
constexpr uint8_t kViramaClass = 9;

enum class Breaker
{
    kLine,
    kCharacter
};

// One iterator of each kind per thread, made on first use: making one costs more than the work of
// a word.
icu::BreakIterator& Iterator(Breaker kind)
{
    thread_local std::unique_ptr<icu::BreakIterator> iterators[2];
    std::unique_ptr<icu::BreakIterator>& iterator = iterators[static_cast<int>(kind)];
    if (!iterator) {
        UErrorCode status = U_ZERO_ERROR;
        iterator.reset(kind == Breaker::kLine
                           ? icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status)
                           : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !iterator) {
            iterator.reset();
            throw std::runtime_error(std::string("Breaking a text into words failed: ") +
                                     u_errorName(status));
        }
    }
    return *iterator;
}

bool EndsRun(char16_t c)
{
    return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r' || c == u'-';
}

// The places of [start, end) where a character begins (ICU's grapheme clusters), end included; a
// literal "&nbsp;" is one character.
std::vector<std::size_t> Characters(const std::u16string& text, std::size_t start, std::size_t end)
{
    icu::BreakIterator& characters = Iterator(Breaker::kCharacter);
    const icu::UnicodeString run(false, text.data() + start, static_cast<int32_t>(end - start));
    characters.setText(run);
    std::vector<std::size_t> starts;
    std::size_t entityEnd = 0;
    for (int32_t at = characters.first(); at != icu::BreakIterator::DONE; at = characters.next()) {
        const std::size_t place = start + static_cast<std::size_t>(at);
        if (place < entityEnd) {
            continue;
        }
        starts.push_back(place);
        if (std::u16string_view(text).substr(place, kNbsp.size()) == kNbsp) {
            entityEnd = place + kNbsp.size();
        }
    }
    return starts;
}

// The character before place, and where it starts.
UChar32 Before(const std::u16string& text, std::size_t& place)
{
    auto i = static_cast<int32_t>(place);
    UChar32 c = 0;
    U16_PREV(text.data(), 0, i, c);
    place = static_cast<std::size_t>(i);
    return c;
}

// A zero-width joiner or non-joiner: the converter measures a right-to-left stretch that a break
// opportunity leaves beginning or ending with one as empty, and draws it from its box's edge outwards,
// its letters over each other ("گزارش‌های‌<wbr>پشتیبانی").
bool IsJoinControl(UChar32 c)
{
    return c == kZeroWidthJoiner || c == kZeroWidthNonJoiner;
}

int JoiningType(UChar32 c)
{
    return u_getIntPropertyValue(c, UCHAR_JOINING_TYPE);
}

// Whether the line may break between the characters [from, place) and [place, to) without changing
// how either is drawn: not next to a joiner or non-joiner, not after a virama (which joins its consonant to
// the next one; ICU keeps only some scripts' conjuncts in one character),
// and not between two letters that join (Arabic, Syriac, N'Ko, Mongolian: the last letter before the place
// that is not a mark, a joiner included, joins the next, and the first after it joins the one before).
bool MayBreakAt(const std::u16string& text, std::size_t from, std::size_t place, std::size_t to)
{
    std::size_t i = place;
    const UChar32 before = Before(text, i);
    if (IsJoinControl(before) || IsJoinControl(text[place])) {
        return false;
    }
    if (u_getCombiningClass(before) == kViramaClass) {
        return false;
    }
    i = place;
    int joinsNext = U_JT_TRANSPARENT;
    while (joinsNext == U_JT_TRANSPARENT && i > from) {
        joinsNext = JoiningType(Before(text, i));
    }
    int joinsBefore = U_JT_TRANSPARENT;
    for (auto j = static_cast<int32_t>(place);
         joinsBefore == U_JT_TRANSPARENT && j < static_cast<int32_t>(to);) {
        UChar32 c = 0;
        U16_NEXT(text.data(), j, static_cast<int32_t>(to), c);
        joinsBefore = JoiningType(c);
    }
    const bool leftSideJoins =
        joinsNext == U_JT_DUAL_JOINING || joinsNext == U_JT_LEFT_JOINING || joinsNext == U_JT_JOIN_CAUSING;
    const bool rightSideJoins = joinsBefore == U_JT_DUAL_JOINING || joinsBefore == U_JT_RIGHT_JOINING ||
                                joinsBefore == U_JT_JOIN_CAUSING;
    return !(leftSideJoins && rightSideJoins);
}

// The breaks of the word [start, end): after each piece of at most kLongestUnbrokenRun characters
// that ends where the line may break, or, where none of the last kLongestUnbrokenRun characters
// does, at the next place that does.
std::vector<std::size_t> Breaks(const std::u16string& text, std::size_t start, std::size_t end)
{
    const std::vector<std::size_t> characters = Characters(text, start, end);
    std::vector<std::size_t> breaks;
    if (characters.size() <= kLongestUnbrokenRun + 1) {
        return breaks;
    }
    std::size_t pieceStart = 0;
    std::size_t candidate = 0;
    for (std::size_t k = 1; k + 1 < characters.size(); ++k) {
        if (MayBreakAt(text, characters[k - 1], characters[k], characters[k + 1])) {
            candidate = k;
        }
        if (k - pieceStart >= kLongestUnbrokenRun && candidate > pieceStart) {
            breaks.push_back(characters[candidate]);
            pieceStart = candidate;
        }
    }
    return breaks;
}

bool HoldsBeyondAscii(std::u16string_view text)
{
    for (const char16_t c : text) {
        if (c > kLastAscii) {
            return true;
        }
    }
    return false;
}

// The places inside the text where the line-breaking rules break next to a character beyond ASCII,
// in order, the text's end last.
std::vector<std::size_t> LineBreaks(const std::u16string& text)
{
    std::vector<std::size_t> breaks;
    if (HoldsBeyondAscii(text)) {
        icu::BreakIterator& lines = Iterator(Breaker::kLine);
        const icu::UnicodeString whole(false, text.data(), static_cast<int32_t>(text.size()));
        lines.setText(whole);
        for (int32_t at = lines.next(); at != icu::BreakIterator::DONE; at = lines.next()) {
            const auto place = static_cast<std::size_t>(at);
            if (place < text.size() && (text[place - 1] > kLastAscii || text[place] > kLastAscii)) {
                breaks.push_back(place);
            }
        }
    }
    breaks.push_back(text.size());
    return breaks;
}

} // namespace

std::vector<LongWord> longWords(const std::u16string& text)
{
    std::vector<LongWord> words;
    const std::vector<std::size_t> lineBreaks = LineBreaks(text);
    std::size_t nextLineBreak = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (EndsRun(text[i])) {
            ++i;
            continue;
        }
        while (lineBreaks[nextLineBreak] <= i) {
            ++nextLineBreak;
        }
        std::size_t end = i;
        while (end < lineBreaks[nextLineBreak] && !EndsRun(text[end])) {
            ++end;
        }
        // A run of no more code units than the longest unbroken run has no more characters either.
        if (end - i > kLongestUnbrokenRun) {
            std::vector<std::size_t> breaks = Breaks(text, i, end);
            if (!breaks.empty()) {
                words.push_back({i, end, std::move(breaks)});
            }
        }
        i = end;
    }
    return words;
}

} // namespace TealProxy::ReadMode
