#include "readmode/text/BidiWords.h"

#include "base/text/CodePage.h"
#include "readmode/text/CodePoints.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <vector>

using TextConversion::CodePageToWide;
using TextConversion::WideToCodePage;

namespace TealProxy::ReadMode {

namespace {

struct BidiCloser
{
    void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

// One line's words with where each starts, the level of every character, and, between word k and
// k + 1, the blanks with the lowest level among them.
struct Line
{
    std::vector<std::u16string> words;
    std::vector<std::size_t> starts;
    std::vector<UBiDiLevel> levels;
    std::vector<std::u16string> blanks;
    std::vector<UBiDiLevel> blankLevels;
};

// How a character goes with its neighbours inside a word: the converter measures a block that holds
// right-to-left letters and anything else (a number, a full stop, a bracket) as empty.
enum class Kind
{
    kRightToLeft, // a right-to-left letter
    kJoined,      // a mark or a format character: goes with the letter before it
    kOther        // digits, Latin letters, punctuation, signs
};

Kind KindOf(UChar32 c)
{
    switch (u_charDirection(c)) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
        return Kind::kRightToLeft;
    case U_DIR_NON_SPACING_MARK:
    case U_BOUNDARY_NEUTRAL:
        return Kind::kJoined;
    default:
        return Kind::kOther;
    }
}

// A stretch of one word that the converter can lay out alone: one kind, one level.
struct Piece
{
    std::u16string text;
    Kind kind;
    UBiDiLevel level;
};

// The word's pieces in logical order.
std::vector<Piece> Pieces(const std::u16string& word, const UBiDiLevel* levels)
{
    std::vector<Piece> pieces;
    for (int32_t i = 0; i < static_cast<int32_t>(word.size());) {
        const int32_t start = i;
        UChar32 c = 0;
        U16_NEXT(word.data(), i, static_cast<int32_t>(word.size()), c);
        const Kind kind = KindOf(c);
        const std::u16string unit =
            word.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        if (!pieces.empty() &&
            (kind == Kind::kJoined || (pieces.back().kind == kind && pieces.back().level == levels[start]))) {
            pieces.back().text += unit;
        } else {
            pieces.push_back({unit, kind == Kind::kJoined ? Kind::kOther : kind, levels[start]});
        }
    }
    return pieces;
}

// Whether the pieces are right-to-left letters joined by single signs of one level ("שמאל-ימין",
// "צה\"ל"), which read as one word.
bool JoinedRightToLeft(const std::vector<Piece>& pieces)
{
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Piece& piece = pieces[k];
        const bool sign = k % 2 == 1;
        if (piece.level != pieces.front().level ||
            (sign ? piece.text.size() != 1 || !joinsRightToLeftLetters(piece.text.front())
                  : piece.kind != Kind::kRightToLeft)) {
            return false;
        }
    }
    return pieces.size() % 2 == 1 && pieces.size() > 1;
}

// The line's words, each cut where it runs out of an embedding that goes on beyond it
// ("Plan-Bravo-توجيه" before more Arabic words, "(471)." at the end of them): the converter sets a
// word's block as one neutral object, so each part has to stand in the embedding it belongs to. The
// cut is a separator without blanks at the lower level of its two sides. A run of higher levels that
// ends inside the word ("العدد12" alone) is reordered inside the word's block instead.
Line SplitAtEmbeddings(Line line, UBiDiLevel base)
{
    Line out;
    out.levels = std::move(line.levels);
    const std::vector<UBiDiLevel>& levels = out.levels;
    std::vector<UBiDiLevel> before(levels.size());
    std::vector<UBiDiLevel> after(levels.size());
    for (std::size_t k = 0; k < line.words.size(); ++k) {
        const std::size_t start = line.starts[k];
        const std::size_t end = start + line.words[k].size();
        // The lowest level from the word's start (the blanks before it included) up to a point, and
        // from a point to the word's end (the blanks after it included).
        UBiDiLevel lowest = k == 0 ? base : line.blankLevels[k - 1];
        for (std::size_t i = start; i < end; ++i) {
            before[i] = lowest = std::min(lowest, levels[i]);
        }
        lowest = k < line.blankLevels.size() ? line.blankLevels[k] : base;
        for (std::size_t i = end; i-- > start;) {
            after[i] = lowest = std::min(lowest, levels[i]);
        }
        std::size_t from = start;
        for (std::size_t i = start + 1; i < end; ++i) {
            const UBiDiLevel lower = std::min(levels[i - 1], levels[i]);
            const bool cut =
                levels[i - 1] != levels[i] && (levels[i] > lower ? after[i] > lower : before[i - 1] > lower);
            if (cut) {
                out.words.push_back(line.words[k].substr(from - start, i - from));
                out.starts.push_back(from);
                out.blanks.emplace_back();
                out.blankLevels.push_back(lower);
                from = i;
            }
        }
        out.words.push_back(line.words[k].substr(from - start, end - from));
        out.starts.push_back(from);
        if (k < line.blanks.size()) {
            out.blanks.push_back(std::move(line.blanks[k]));
            out.blankLevels.push_back(line.blankLevels[k]);
        }
    }
    return out;
}

bool IsDigit(UChar32 c)
{
    const UCharDirection direction = u_charDirection(c);
    return direction == U_EUROPEAN_NUMBER || direction == U_ARABIC_NUMBER;
}

// A sign that joins two groups of digits in one number: a hyphen or an en dash (a range, a date, a
// telephone number), a colon (a time), a full stop or a comma (decimals and thousands), a slash.
bool IsGroupJoiner(char16_t c)
{
    return c == u'-' || c == u'\u2013' || c == u':' || c == u'.' || c == u',' || c == u'/';
}

// A number written in groups: digits with single signs between them, one of them a hyphen or an en
// dash ("555-0147", "2026-03-18", "18:30-19:45", "1,250-1,500", "20\u201325"), a plus sign before
// them if any ("+971-2-555-0147").
bool IsGroupedNumber(std::u16string_view word)
{
    if (!word.empty() && word.front() == u'+') {
        word.remove_prefix(1);
    }
    bool digitBefore = false;
    bool dash = false;
    for (const char16_t c : word) {
        if (IsGroupJoiner(c) && digitBefore) {
            digitBefore = false;
            dash = dash || c == u'-' || c == u'\u2013';
        } else if (IsDigit(c)) {
            digitBefore = true;
        } else {
            return false;
        }
    }
    return dash && digitBefore;
}

// An identifier of digits and Latin letters, both kinds in it, side by side or joined by hyphens or
// slashes ("3-B", "12-A", "4/B", "B-12", "4B", "0F9A8B"): a room's, a berth's or a unit's designator,
// a hash. After right-to-left letters the algorithm takes its digits for a number and the sign before
// a letter for a neutral of the paragraph's direction, which shows "3-B" as "B-3"; in a left-to-right
// paragraph it sets digits written straight before a letter with the right-to-left words before
// them, which shows "الرصيف 4B" as "4 الرصيفB".
bool IsJoinedIdentifier(std::u16string_view word)
{
    bool digit = false;
    bool letter = false;
    bool afterJoiner = true; // no sign first, none twice
    for (const char16_t c : word) {
        if (c == u'-' || c == u'/') {
            if (afterJoiner) {
                return false;
            }
            afterJoiner = true;
        } else if (c >= u'0' && c <= u'9') {
            digit = true;
            afterJoiner = false;
        } else if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
            letter = true;
            afterJoiner = false;
        } else {
            return false;
        }
    }
    return digit && letter && !afterJoiner;
}

bool IsPathSeparator(char16_t c)
{
    return c == u'\\' || c == u'/';
}

// A left-to-right token inside a word: [start, end) from its first letter or digit to its last, the
// path separators next to them included, and [first, last] its first and last letter or digit.
struct Token
{
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t first = 0;
    std::size_t last = 0;
};

// The left-to-right token of a word without right-to-left letters ("2026-03-18.", "(555-0147)",
// "C:\LOGS\." but not "العدد12" or "52/2026/عمليات"), else none.
std::optional<Token> LeftToRightToken(std::u16string_view word)
{
    Token token;
    bool found = false;
    for (int32_t i = 0; i < static_cast<int32_t>(word.size());) {
        const auto at = static_cast<std::size_t>(i);
        UChar32 c = 0;
        U16_NEXT(word.data(), i, static_cast<int32_t>(word.size()), c);
        if (u_isalnum(c) == 0) {
            continue; // signs, right-to-left ones too ("؟", "؛")
        }
        if (isRightToLeftCharacter(c)) {
            return std::nullopt;
        }
        token.first = found ? token.first : at;
        token.last = static_cast<std::size_t>(i) - 1;
        found = true;
    }
    if (!found) {
        return std::nullopt;
    }
    token.start = token.first;
    while (token.start > 0 && IsPathSeparator(word[token.start - 1])) {
        --token.start;
        // A relative or home path begins with dots or a tilde before its separator ("./run.sh",
        // "../logs/", "~/plans").
        while (token.start > 0 && (word[token.start - 1] == u'.' || word[token.start - 1] == u'~')) {
            --token.start;
        }
    }
    token.end = token.last + 1;
    while (token.end < word.size() && IsPathSeparator(word[token.end])) {
        ++token.end;
    }
    return token;
}

// The characters a left-to-right token takes with it to its level, so that it reads as the message
// holds it in right-to-left text. A grouped number keeps its groups in their order: after Arabic
// letters the algorithm takes its digits for Arabic numbers and the hyphens between them for neutrals
// of the paragraph's direction, which shows "555-0147" as "0147-555", so its signs take the level of
// its digits; an identifier of digits and Latin letters ("3-B", "4/B", "4B") takes the level of its
// letters as a whole. A path keeps the separators at its ends ("\\hq-fs-01\ops\", "/srv/joc"): the algorithm
// takes a separator between the token and a blank or a full stop for a neutral of the paragraph's
// direction and shows it at the token's other end. Sentence punctuation around the token (a full
// stop, a comma, brackets) stays where the algorithm puts it.
// A grouped number joined by a sign to the right-to-left letters of its word ("الهاتف:555-0147",
// "(2026-03-18)،التاريخ") keeps its groups in their order too; one that touches a letter
// ("العدد12-14") is part of that word and is left as the algorithm has it.
void KeepJoinedGroupedNumbers(std::u16string_view word, std::vector<UBiDiLevel>::iterator levels)
{
    const auto isPart = [](char16_t c) { return IsDigit(c) || IsGroupJoiner(c) || c == u'+'; };
    for (std::size_t i = 0; i < word.size();) {
        if (!isPart(word[i])) {
            ++i;
            continue;
        }
        std::size_t first = i;
        std::size_t end = i;
        while (end < word.size() && isPart(word[end])) {
            ++end;
        }
        i = end;
        // Signs at the run's ends belong to the sentence ("2026-03-18." , ":555").
        while (first < end && word[first] != u'+' && !IsDigit(word[first])) {
            ++first;
        }
        std::size_t last = end;
        while (last > first && !IsDigit(word[last - 1])) {
            --last;
        }
        const bool touchesLetter = (first > 0 && u_isalpha(word[first - 1]) != 0) ||
                                   (last < word.size() && u_isalpha(word[last]) != 0);
        if (last > first && !touchesLetter && IsGroupedNumber(word.substr(first, last - first))) {
            const std::size_t digit = word[first] == u'+' ? first + 1 : first;
            std::fill(levels + static_cast<std::ptrdiff_t>(first), levels + static_cast<std::ptrdiff_t>(last),
                      levels[static_cast<std::ptrdiff_t>(digit)]);
        }
    }
}

void KeepLeftToRightTokens(Line& line)
{
    for (std::size_t k = 0; k < line.words.size(); ++k) {
        const std::u16string& word = line.words[k];
        const auto levels = line.levels.begin() + static_cast<std::ptrdiff_t>(line.starts[k]);
        const std::optional<Token> token = LeftToRightToken(word);
        if (!token) {
            KeepJoinedGroupedNumbers(word, levels);
            continue;
        }
        const auto at = [&levels](std::size_t i) { return levels + static_cast<std::ptrdiff_t>(i); };
        const std::size_t plus = token->first > 0 && word[token->first - 1] == u'+' ? 1 : 0;
        const std::u16string_view core(word.data() + token->first - plus,
                                       token->last + 1 - token->first + plus);
        if (IsGroupedNumber(core)) {
            std::fill(at(token->first - plus), at(token->last + 1), levels[token->first]);
        } else if (IsJoinedIdentifier(core)) {
            // The level of its letters, which is left to right.
            const auto letter = std::find_if(core.begin(), core.end(), [](char16_t c) { return c > u'9'; });
            std::fill(at(token->first), at(token->last + 1),
                      levels[token->first + static_cast<std::size_t>(letter - core.begin())]);
        }
        std::fill(at(token->start), at(token->first), levels[token->first]);
        std::fill(at(token->last + 1), at(token->end), levels[token->last]);
    }
}

Line Words(const std::u16string& line, bool rightToLeft)
{
    Line out;
    if (line.empty()) {
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBiDi, BidiCloser> bidi(
        ubidi_openSized(static_cast<int32_t>(line.size()), 0, &status));
    ubidi_setPara(bidi.get(), line.data(), static_cast<int32_t>(line.size()),
                  rightToLeft ? UBIDI_RTL : UBIDI_LTR, nullptr, &status);
    const UBiDiLevel* levels = U_SUCCESS(status) ? ubidi_getLevels(bidi.get(), &status) : nullptr;
    if (U_FAILURE(status) || levels == nullptr) {
        throw std::runtime_error(std::string("Bidirectional layout of a text failed: ") +
                                 u_errorName(status));
    }
    out.levels.assign(levels, levels + line.size());
    const UBiDiLevel base = rightToLeft ? 1 : 0;
    std::size_t i = 0;
    // Leading blanks stand before an empty first word.
    out.words.emplace_back();
    out.starts.push_back(0);
    while (i < line.size()) {
        if (line[i] != u' ') {
            out.words.back() += line[i++];
            continue;
        }
        std::u16string blanks;
        UBiDiLevel level = UBIDI_MAX_EXPLICIT_LEVEL + 1;
        for (; i < line.size() && line[i] == u' '; ++i) {
            blanks += line[i];
            level = std::min(level, levels[i]);
        }
        out.blanks.push_back(blanks);
        // Blanks at the line's end take the paragraph's level.
        out.blankLevels.push_back(i == line.size() ? base : level);
        out.words.emplace_back();
        out.starts.push_back(i);
    }
    KeepLeftToRightTokens(out);
    return SplitAtEmbeddings(std::move(out), base);
}

class Writer
{
public:
    Writer(const Line& line, const WordMarkup& word) : line_(line), word_(word) {}

    // Words first to last (inclusive) at the embedding level: runs of words joined by blanks of a
    // higher level go into an embedding of the next level's direction, a block of its own.
    std::string Write(std::size_t first, std::size_t last, UBiDiLevel level) const
    {
        std::string out;
        std::size_t k = first;
        while (k <= last) {
            std::size_t end = k;
            while (end < last && line_.blankLevels[end] > level) {
                ++end;
            }
            if (end > k) {
                const bool rtl = (level + 1) % 2 == 1;
                out += std::string("<span class='zul-pdf-run' dir='") + (rtl ? "rtl" : "ltr") + "'>" +
                       Write(k, end, level + 1) + "</span>";
            } else if (!line_.words[k].empty()) {
                out += Word(k, level);
            }
            if (end < last) {
                out += WideToCodePage(line_.blanks[end]);
            }
            k = end + 1;
        }
        return out;
    }

private:
    // A word of one kind is one block. A word that joins right-to-left letters with anything else
    // (" المفتوح." "العدد12" "(3.5") is a block of blocks, one per piece, each in the direction of its
    // level, set side by side left to right in the order the bidirectional algorithm shows them.
    // A word of one left-to-right level written in a right-to-left embedding is set left to right
    // itself: the converter takes the breaks and spans its markup puts between the groups of a number
    // ("555-0147") for neutrals, which would set them right to left.
    std::string Word(std::size_t k, UBiDiLevel embedding) const
    {
        const std::u16string& word = line_.words[k];
        const std::vector<Piece> pieces = Pieces(word, line_.levels.data() + line_.starts[k]);
        const auto hasKind = [&pieces](Kind kind) {
            return std::any_of(pieces.begin(), pieces.end(),
                               [kind](const Piece& p) { return p.kind == kind; });
        };
        // A word of several levels without right-to-left letters ("2026-03-18.", "C:\LOGS\." in
        // right-to-left text) is set piece by piece as well: in one block the converter would order
        // it itself, without the levels its groups and separators were given here, and take the span
        // before each hyphen for a neutral.
        const bool mixed = hasKind(Kind::kRightToLeft) && hasKind(Kind::kOther);
        if (!mixed && !(embedding % 2 == 1 && pieces.size() > 1)) {
            const bool leftToRight =
                embedding % 2 == 1 && pieces.size() == 1 && pieces.front().level % 2 == 0;
            return std::string("<span class='zul-pdf-word'") + (leftToRight ? " dir='ltr'" : "") + ">" +
                   word_(WideToCodePage(word)) + "</span>";
        }
        std::vector<UBiDiLevel> levels;
        levels.reserve(pieces.size());
        for (const Piece& piece : pieces) {
            levels.push_back(piece.level);
        }
        std::vector<int32_t> order(pieces.size());
        ubidi_reorderVisual(levels.data(), static_cast<int32_t>(levels.size()), order.data());
        const auto written = [&] {
            std::string out;
            for (const int32_t logical : order) {
                const Piece& piece = pieces[static_cast<std::size_t>(logical)];
                out += std::string("<span class='zul-pdf-piece' dir='") +
                       (piece.level % 2 == 1 ? "rtl" : "ltr") + "'>" + word_(WideToCodePage(piece.text)) +
                       "</span>";
            }
            return out;
        };
        // Right-to-left letters joined by signs read as one word, whose pieces the markup writes.
        const std::string inner =
            JoinedRightToLeft(pieces) ? word_(WideToCodePage(word), written) : written();
        return "<span class='zul-pdf-word' dir='ltr'>" + inner + "</span>";
    }

    const Line& line_;
    const WordMarkup& word_;
};

} // namespace

std::string bidiWordsHtml(const std::string& text, bool rightToLeft, const WordMarkup& word)
{
    const std::u16string wide = CodePageToWide(text);
    std::string out;
    std::size_t start = 0;
    while (start <= wide.size()) {
        const std::size_t end = std::min(wide.find(u'\n', start), wide.size());
        const Line line = Words(wide.substr(start, end - start), rightToLeft);
        if (!line.words.empty()) {
            out += Writer(line, word).Write(0, line.words.size() - 1, rightToLeft ? 1 : 0);
        }
        if (end < wide.size()) {
            out += "<br>";
        }
        start = end + 1;
    }
    return out;
}

} // namespace TealProxy::ReadMode
