/*
 * Matches a file name against a filter pattern in three stages. Both texts are turned into code
 * points, and the pattern becomes a list of tokens: a literal, any one character, any run, or a
 * set. A single forward walk over the name and the tokens then backtracks only to the most recent
 * "*". A malformed pattern gives no tokens and so never matches. Literals compare after simple
 * case folding, while sets test a character together with its lower-case and upper-case forms.
 */
#include "operations/filedialog/WildcardMatch.h"

#include <optional>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <vector>

namespace TealProxy::Operations {

namespace {

// Code points of UTF-8 text; a byte that does not start a valid sequence stands for itself.
std::vector<UChar32> CodePoints(std::string_view text)
{
    std::vector<UChar32> out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT always moves i forward, by at least one byte even on an ill-formed sequence, and
        // it sets c negative when the sequence is not valid UTF-8.
        U8_NEXT(bytes, i, length, c);
        // An invalid byte is kept as its own value, so a lone 0xC3 becomes U+00C3, and the name's
        // length in code points stays defined for any bytes.
        out.push_back(c < 0 ? static_cast<UChar32>(bytes[start]) : c);
    }
    return out;
}

// Simple default case folding maps each code point to exactly one code point, so one character of
// the pattern always stands against one character of the name.
UChar32 Fold(UChar32 c)
{
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

// One step of the pattern. Only Literal uses `literal`, and only Set uses `inverted` and `ranges`.
struct Token
{
    enum class Kind
    {
        Literal,
        AnyOne,
        AnyRun,
        Set
    };
    Kind kind = Kind::Literal;
    UChar32 literal = 0;
    bool inverted = false;
    std::vector<std::pair<UChar32, UChar32>> ranges; // single members are ranges of one

    bool Matches(UChar32 c) const
    {
        switch (kind) {
        case Kind::Literal:
            return Fold(c) == Fold(literal);
        case Kind::AnyOne:
            return true;
        case Kind::AnyRun:
            // A run is handled by the walk in WildcardMatch before Matches is ever called, so this
            // answer is never the one that decides.
            return false;
        case Kind::Set:
            break;
        }
        // A NUL is outside every set, including an inverted one.
        if (c == 0) {
            return false;
        }
        bool member = false;
        // Testing the lower-case and upper-case forms lets "[a-z]" also accept "Q": u_tolower('Q')
        // is 'q', which lies inside the range.
        for (const UChar32 variant : {c, u_tolower(c), u_toupper(c)}) {
            for (const auto& [low, high] : ranges) {
                member = member || (variant >= low && variant <= high);
            }
        }
        return member != inverted;
    }
};

// The pattern as tokens; none when it is malformed.
std::optional<std::vector<Token>> Tokens(const std::vector<UChar32>& pattern)
{
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        Token token;
        switch (pattern[i]) {
        case '*':
            token.kind = Token::Kind::AnyRun;
            break;
        case '?':
            token.kind = Token::Kind::AnyOne;
            break;
        case '\\':
            // A backslash that is the last character has nothing to escape, so the whole pattern
            // counts as malformed.
            if (++i == pattern.size()) {
                return std::nullopt;
            }
            token.literal = pattern[i];
            break;
        case '[': {
            const std::size_t start = i + 1;
            // The search for "]" starts one position past the set's first character, which lets
            // "[]a]" hold both "]" and "a".
            std::size_t end = start + 1;
            while (end < pattern.size() && pattern[end] != ']') {
                ++end;
            }
            if (end >= pattern.size()) {
                return std::nullopt;
            }
            token.kind = Token::Kind::Set;
            std::size_t k = start;
            if (pattern[k] == '^') {
                token.inverted = true;
                ++k;
            }
            for (; k < end; ++k) {
                // A range needs a character after the "-" that is still inside the brackets. So
                // "[a-]" holds "a" and "-", while "[a-c]" holds the range from a to c.
                if (k + 2 < end && pattern[k + 1] == '-') {
                    token.ranges.emplace_back(pattern[k], pattern[k + 2]);
                    k += 2;
                } else {
                    token.ranges.emplace_back(pattern[k], pattern[k]);
                }
            }
            i = end;
            break;
        }
        default:
            token.literal = pattern[i];
            break;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

} // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name)
{
    const std::optional<std::vector<Token>> tokens = Tokens(CodePoints(pattern));
    if (!tokens) {
        return false;
    }
    const std::vector<UChar32> text = CodePoints(name);
    // Greedy walk that returns to the last "*" on a mismatch: time in proportion to the product of
    // the two lengths at worst, never exponential.
    std::size_t t = 0;
    std::size_t n = 0;
    std::optional<std::size_t> star;
    std::size_t starText = 0;
    const std::vector<Token>& p = *tokens;
    while (n < text.size()) {
        if (t < p.size() && p[t].kind == Token::Kind::AnyRun) {
            // The run first takes nothing. starText records where the next retry will begin.
            star = t++;
            starText = n;
        } else if (t < p.size() && p[t].Matches(text[n])) {
            ++t;
            ++n;
        } else if (star) {
            // On a mismatch the run takes one more character and matching starts again after it.
            // For "a*c" against "abbc", the run grows from nothing to "b" to "bb", and then "c"
            // matches.
            t = *star + 1;
            n = ++starText;
        } else {
            return false;
        }
    }
    // Runs left at the end of the pattern can match empty, so "abc*" matches "abc".
    while (t < p.size() && p[t].kind == Token::Kind::AnyRun) {
        ++t;
    }
    return t == p.size();
}

} // namespace TealProxy::Operations
