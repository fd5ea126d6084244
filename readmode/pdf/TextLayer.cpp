/*
 * Rewrites the text of to-Unicode CMaps line by line so that destinations naming CJK radicals name
 * the ideographs instead. WithIdeographs tracks whether a line lies inside a bfrange or bfchar
 * section. RangeLine and CharLine rebuild such lines through Code (token to code point), Ideograph
 * (radical to ideograph) and Token (code point back to UTF-16 hex). UseOwnCharacters runs this
 * inside a library edit, handing WithIdeographs to GiveGlyphsTheirTexts.
 */
#include "readmode/pdf/TextLayer.h"

#include "readmode/pdf/GlyphTexts.h"
#include "readmode/pdf/PdfLibrary.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <vector>

namespace TealProxy::ReadMode {

namespace {

// The CJK Radicals Supplement have no compatibility decomposition: the unified ideograph each
// stands for, as the Unicode Character Database pairs them (EquivalentUnifiedIdeograph.txt).
struct Equivalent
{
    char32_t radical;
    char32_t ideograph;
};
// Must stay sorted by radical, since Ideograph searches it with lower_bound. A supplement code
// with no entry maps to itself.
constexpr Equivalent kSupplement[] = {
    {0x2E81, 0x5382},  {0x2E82, 0x4E5B},  {0x2E83, 0x4E5A},  {0x2E84, 0x4E59},  {0x2E85, 0x4EBB},
    {0x2E86, 0x5182},  {0x2E87, 0x20628}, {0x2E88, 0x5200},  {0x2E89, 0x5202},  {0x2E8A, 0x535C},
    {0x2E8B, 0x353E},  {0x2E8C, 0x5C0F},  {0x2E8D, 0x5C0F},  {0x2E8E, 0x5140},  {0x2E8F, 0x5C23},
    {0x2E90, 0x5C22},  {0x2E91, 0x21BC2}, {0x2E92, 0x5DF3},  {0x2E93, 0x5E7A},  {0x2E94, 0x5F51},
    {0x2E95, 0x2B739}, {0x2E96, 0x5FC4},  {0x2E97, 0x5FC3},  {0x2E98, 0x624C},  {0x2E99, 0x6535},
    {0x2E9B, 0x65E1},  {0x2E9C, 0x65E5},  {0x2E9D, 0x6708},  {0x2E9E, 0x6B7A},  {0x2E9F, 0x6BCD},
    {0x2EA0, 0x6C11},  {0x2EA1, 0x6C35},  {0x2EA2, 0x6C3A},  {0x2EA3, 0x706C},  {0x2EA4, 0x722B},
    {0x2EA5, 0x722B},  {0x2EA6, 0x4E2C},  {0x2EA7, 0x725B},  {0x2EA8, 0x72AD},  {0x2EA9, 0x738B},
    {0x2EAA, 0x24D14}, {0x2EAB, 0x76EE},  {0x2EAC, 0x793A},  {0x2EAD, 0x793B},  {0x2EAE, 0x25AD7},
    {0x2EAF, 0x7CF9},  {0x2EB0, 0x7E9F},  {0x2EB1, 0x7F53},  {0x2EB2, 0x7F52},  {0x2EB3, 0x34C1},
    {0x2EB4, 0x5197},  {0x2EB5, 0x2626B}, {0x2EB6, 0x7F8A},  {0x2EB7, 0x2634C}, {0x2EB8, 0x2634B},
    {0x2EB9, 0x8002},  {0x2EBA, 0x8080},  {0x2EBB, 0x807F},  {0x2EBC, 0x8089},  {0x2EBD, 0x26951},
    {0x2EBE, 0x8279},  {0x2EBF, 0x8279},  {0x2EC0, 0x8279},  {0x2EC1, 0x864E},  {0x2EC2, 0x8864},
    {0x2EC3, 0x8980},  {0x2EC4, 0x897F},  {0x2EC5, 0x89C1},  {0x2EC6, 0x89D2},  {0x2EC7, 0x278B2},
    {0x2EC8, 0x8BA0},  {0x2EC9, 0x8D1D},  {0x2ECA, 0x27FB7}, {0x2ECB, 0x8F66},  {0x2ECC, 0x8FB6},
    {0x2ECD, 0x8FB6},  {0x2ECE, 0x8FB6},  {0x2ECF, 0x9091},  {0x2ED0, 0x9485},  {0x2ED1, 0x9577},
    {0x2ED2, 0x9578},  {0x2ED3, 0x957F},  {0x2ED4, 0x95E8},  {0x2ED5, 0x28E0F}, {0x2ED6, 0x961D},
    {0x2ED7, 0x96E8},  {0x2ED8, 0x9752},  {0x2ED9, 0x97E6},  {0x2EDA, 0x9875},  {0x2EDB, 0x98CE},
    {0x2EDC, 0x98DE},  {0x2EDD, 0x98DF},  {0x2EDE, 0x2967F}, {0x2EDF, 0x98E0},  {0x2EE0, 0x9963},
    {0x2EE1, 0x29810}, {0x2EE2, 0x9A6C},  {0x2EE3, 0x9AA8},  {0x2EE4, 0x9B3C},  {0x2EE5, 0x9C7C},
    {0x2EE6, 0x9E1F},  {0x2EE7, 0x5364},  {0x2EE8, 0x9EA6},  {0x2EE9, 0x9EC4},  {0x2EEA, 0x9EFE},
    {0x2EEB, 0x6589},  {0x2EEC, 0x9F50},  {0x2EED, 0x6B6F},  {0x2EEE, 0x9F7F},  {0x2EEF, 0x7ADC},
    {0x2EF0, 0x9F99},  {0x2EF1, 0x9F9C},  {0x2EF2, 0x4E80},  {0x2EF3, 0x9F9F},
};

// The ideograph a radical stands for: a Kangxi radical's compatibility form (NFKC), a supplement
// radical's equivalent; else the code point itself.
unsigned Ideograph(unsigned code)
{
    constexpr unsigned kFirstRadical = 0x2E80;
    constexpr unsigned kFirstKangxi = 0x2F00;
    constexpr unsigned kLastRadical = 0x2FDF;
    // Codes outside U+2E80 to U+2FDF come back unchanged. Below U+2F00 the table decides; from
    // U+2F00 NFKC does.
    if (code < kFirstRadical || code > kLastRadical) {
        return code;
    }
    if (code < kFirstKangxi) {
        const auto* found = std::lower_bound(std::begin(kSupplement), std::end(kSupplement), code,
                                             [](const Equivalent& e, unsigned c) { return e.radical < c; });
        return found != std::end(kSupplement) && found->radical == code ? found->ideograph : code;
    }
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns the returned instance, so it is never deleted.
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status) || nfkc == nullptr) {
        return code;
    }
    const icu::UnicodeString normal = nfkc->normalize(icu::UnicodeString(static_cast<UChar32>(code)), status);
    // A code in range without a decomposition normalizes to itself. A result of more than one code
    // point is refused, keeping the original.
    return U_SUCCESS(status) && normal.countChar32() == 1 ? static_cast<unsigned>(normal.char32At(0)) : code;
}

// "<2F42>" read as 0x2F42; nullopt for any other token (longer destinations are left alone).
std::optional<unsigned> Code(std::string_view token)
{
    // Exactly "<" plus four hex digits plus ">". A surrogate pair such as "<D841DE28>" is refused,
    // so supplementary destinations pass through.
    if (token.size() != 6 || token.front() != '<' || token.back() != '>') {
        return std::nullopt;
    }
    unsigned code = 0;
    const auto [end, error] = std::from_chars(token.data() + 1, token.data() + 5, code, 16);
    // The end check requires all four digits to be hex: "<2F4G>" stops at G and is refused.
    return error == std::errc() && end == token.data() + 5 ? std::optional<unsigned>(code) : std::nullopt;
}

// The destination in UTF-16: a code point past the first plane as its surrogate pair.
std::string Token(unsigned code)
{
    constexpr unsigned kPlane = 0x10000;
    char text[16];
    if (code < kPlane) {
        std::snprintf(text, sizeof text, "<%04X>", code);
    } else {
        const unsigned offset = code - kPlane;
        // Example: 0x20628 leaves offset 0x10628, giving 0xD800 + 0x41 = 0xD841 and 0xDC00 + 0x228
        // = 0xDE28, so the token is "<D841DE28>".
        std::snprintf(text, sizeof text, "<%04X%04X>", 0xD800 + (offset >> 10), 0xDC00 + (offset & 0x3FF));
    }
    return text;
}

// A destination token with its radical replaced.
std::string Mapped(const std::string& token)
{
    const std::optional<unsigned> code = Code(token);
    return code ? Token(Ideograph(*code)) : token;
}

std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        // Brackets become words of their own, so "[<2F42>]" splits into "[", "<2F42>" and "]".
        if (c == '[' || c == ']') {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
            words.emplace_back(1, c);
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    return words;
}

// One line of a bfrange section: "<a> <b> [<d> ...]" or "<a> <b> <d>" (d counting up from a to b).
std::string RangeLine(const std::string& line)
{
    const std::vector<std::string> words = Words(line);
    // Lines of fewer than three words are kept as they are.
    if (words.size() < 3) {
        return line;
    }
    const std::optional<unsigned> first = Code(words[0]);
    const std::optional<unsigned> last = Code(words[1]);
    const std::optional<unsigned> target = Code(words[2]);
    // Rewritten lines are rebuilt with single spaces, so their original spacing is lost.
    std::string out = words[0] + " " + words[1] + " ";
    // In the array form every destination is mapped and the brackets are kept: "<0001> <0002>
    // [<2F42> <0041>]" keeps "<0041>", while "<2F42>" becomes the token of 文.
    if (words[2] == "[") {
        for (std::size_t i = 2; i < words.size(); ++i) {
            out += (i > 2 ? " " : "") + (words[i] == "[" || words[i] == "]" ? words[i] : Mapped(words[i]));
        }
        return out;
    }
    // The counting form needs exactly three valid tokens with last not below first. Anything else
    // is left as it is.
    if (!first || !last || !target || *last < *first || words.size() != 3) {
        return line;
    }
    bool changes = false;
    for (unsigned i = 0; i <= *last - *first; ++i) {
        // Once one destination changes, the rest are not tested.
        changes = changes || Ideograph(*target + i) != *target + i;
    }
    if (!changes) {
        return line;
    }
    // Mapped destinations need not count up, so a changed range becomes an explicit array. For
    // example, "<0010> <0012> <2F41>" lists the mapped forms of 2F41, 2F42 and 2F43, followed by a
    // space before "]".
    out += "[";
    for (unsigned i = 0; i <= *last - *first; ++i) {
        out += Token(Ideograph(*target + i)) + " ";
    }
    return out + "]";
}

// One line of a bfchar section: "<source> <destination>".
std::string CharLine(const std::string& line)
{
    const std::vector<std::string> words = Words(line);
    // The source code is kept; only the destination is mapped. Any line that is not two words is
    // kept as it is.
    return words.size() == 2 ? words[0] + " " + Mapped(words[1]) : line;
}

} // namespace

std::string WithIdeographs(std::string_view cmap)
{
    std::istringstream lines{std::string(cmap)};
    std::string out;
    std::string line;
    enum class Section
    {
        kNone,
        kRange,
        kChar
    } section = Section::kNone;
    while (std::getline(lines, line)) {
        // End markers are tested first, so the begin and end lines themselves are never rewritten.
        if (line.find("endbfrange") != std::string::npos || line.find("endbfchar") != std::string::npos) {
            section = Section::kNone;
        } else if (section == Section::kRange) {
            line = RangeLine(line);
        } else if (section == Section::kChar) {
            line = CharLine(line);
        } else if (line.find("beginbfrange") != std::string::npos) {
            section = Section::kRange;
        } else if (line.find("beginbfchar") != std::string::npos) {
            section = Section::kChar;
        }
        out += line;
        // getline sets eof only when the last line lacks a newline, so the text's final newline,
        // present or not, is kept.
        if (!lines.eof()) {
            out += '\n';
        }
    }
    return out;
}

void UseOwnCharacters(const PdfLibrary& library, const std::filesystem::path& pdf,
                      const std::vector<OwnText>& ownTexts)
{
    // Whether the file is written anew is whatever GiveGlyphsTheirTexts answers. WithIdeographs is
    // handed over as its map rewrite.
    library.Edit(pdf, [&ownTexts](PdfObjects& objects) {
        return GiveGlyphsTheirTexts(objects, ownTexts, &WithIdeographs);
    });
}

} // namespace TealProxy::ReadMode
