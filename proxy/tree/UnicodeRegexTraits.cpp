// Unicode character rules of the matcher, from ICU's character properties.
#include "proxy/tree/UnicodeRegexTraits.h"

#include <algorithm>
#include <unicode/uchar.h>

namespace TealProxy {

namespace {

using Classes = UnicodeRegexTraits::char_class_type;

// Classes past the general categories, each a bit of its own.
constexpr Classes kBlank = Classes{1} << U_CHAR_CATEGORY_COUNT;
// Every extra bit sits above all the general-category bits that U_GET_GC_MASK yields, so one mask
// can ask for categories and these classes together without overlap.
constexpr Classes kSpace = kBlank << 1;
constexpr Classes kHexDigit = kBlank << 2;
constexpr Classes kUnderscore = kBlank << 3;
constexpr Classes kBeyondLatin1 = kBlank << 4;
constexpr Classes kAny = kBlank << 5;
constexpr Classes kAscii = kBlank << 6;
constexpr Classes kHorizontal = kBlank << 7;
constexpr Classes kVertical = kBlank << 8;

// Separators and the C categories (controls, format, unassigned, private use, surrogates) are left
// out. "print" adds back only the space separators.
constexpr Classes kGraph = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
// A word's characters ("\w", and what a word boundary lies between): letters of every script, the
// marks on them, decimal digits and the underscore.
constexpr Classes kWord = U_GC_L_MASK | U_GC_ND_MASK | U_GC_M_MASK | kUnderscore;

// Names are compared exactly, first as written and then lower-cased by lookup_classname.
struct NamedClass
{
    const char* name;
    Classes classes;
};

// The names the matcher's own character classes have, as Perl and POSIX spell them.
constexpr NamedClass kNamedClasses[] = {
    {"alnum", U_GC_L_MASK | U_GC_ND_MASK},
    {"alpha", U_GC_L_MASK},
    {"any", kAny},
    {"ascii", kAscii},
    {"blank", kBlank},
    {"cntrl", U_GC_CC_MASK | U_GC_CF_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK},
    {"d", U_GC_ND_MASK},
    {"digit", U_GC_ND_MASK},
    {"graph", kGraph},
    {"h", kHorizontal},
    {"l", U_GC_LL_MASK},
    {"lower", U_GC_LL_MASK},
    {"print", kGraph | U_GC_ZS_MASK},
    {"punct", U_GC_P_MASK},
    {"s", kSpace},
    {"space", kSpace},
    {"u", U_GC_LU_MASK},
    {"unicode", kBeyondLatin1},
    {"upper", U_GC_LU_MASK},
    {"v", kVertical},
    {"w", kWord},
    {"word", kWord},
    {"xdigit", kHexDigit},
};

// LF, VT, FF, CR, NEL and the line and paragraph separators. "\h" is every other Unicode space.
bool Vertical(UChar32 c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// A name of ASCII characters as text, empty for any other.
std::string AsciiName(const UChar32* p1, const UChar32* p2)
{
    std::string name;
    for (const UChar32* p = p1; p != p2; ++p) {
        // NUL and DEL are refused along with everything outside ASCII. An empty range also yields
        // an empty name, which callers read as "unknown".
        if (*p <= 0 || *p >= 0x7F) {
            return {};
        }
        name.push_back(static_cast<char>(*p));
    }
    return name;
}

} // namespace

// Counts up to the terminating zero, as the matcher needs for a zero-terminated format such as the
// one Replace passes with c_str().
UnicodeRegexTraits::size_type UnicodeRegexTraits::length(const char_type* p)
{
    size_type n = 0;
    while (p[n] != 0) {
        ++n;
    }
    return n;
}

boost::regex_constants::syntax_type UnicodeRegexTraits::syntax_type(char_type c) const
{
    // Only printable ASCII can be pattern syntax. Any other code point, such as U+FF0A (fullwidth
    // asterisk), is a literal character.
    return c > 0 && c < 0x7F ? boost::BOOST_REGEX_DETAIL_NS::get_default_syntax_type(static_cast<char>(c))
                             : boost::regex_constants::syntax_char;
}

boost::regex_constants::escape_syntax_type UnicodeRegexTraits::escape_syntax_type(char_type c) const
{
    return c > 0 && c < 0x7F
               ? boost::BOOST_REGEX_DETAIL_NS::get_default_escape_syntax_type(static_cast<char>(c))
               : boost::regex_constants::syntax_char;
}

UnicodeRegexTraits::char_type UnicodeRegexTraits::translate_nocase(char_type c) const
{
    // Simple folding maps one code point to one. "É" and "é" both fold to "é", but "ß" does not
    // expand to "ss".
    return u_foldCase(c, U_FOLD_CASE_DEFAULT);
}

UnicodeRegexTraits::char_type UnicodeRegexTraits::tolower(char_type c) const
{
    return u_tolower(c);
}

UnicodeRegexTraits::char_type UnicodeRegexTraits::toupper(char_type c) const
{
    return u_toupper(c);
}

UnicodeRegexTraits::string_type UnicodeRegexTraits::transform_primary(const char_type* p1,
                                                                      const char_type* p2) const
{
    // Equivalence classes ("[[=e=]]") compare only case-folded code points. "[[=e=]]" matches "E"
    // but not "é".
    string_type folded(p1, p2);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [this](char_type c) { return translate_nocase(c); });
    return folded;
}

UnicodeRegexTraits::char_class_type UnicodeRegexTraits::lookup_classname(const char_type* p1,
                                                                         const char_type* p2) const
{
    std::string name = AsciiName(p1, p2);
    if (name.empty()) {
        return 0;
    }
    // "Alpha" fails the exact pass and finds "alpha" in the lower-cased one.
    for (const bool lowered : {false, true}) {
        if (lowered) {
            std::transform(name.begin(), name.end(), name.begin(), [](char c) {
                return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            });
        }
        for (const NamedClass& named : kNamedClasses) {
            if (name == named.name) {
                return named.classes;
            }
        }
    }
    // A general category by its short or long name ("Lu", "Uppercase_Letter", "L", "Letter").
    const int32_t mask = u_getPropertyValueEnum(UCHAR_GENERAL_CATEGORY_MASK, AsciiName(p1, p2).c_str());
    // UCHAR_INVALID_CODE becomes 0, which the matcher takes as an unknown class name. A valid mask
    // uses the same bits that isctype tests with U_GET_GC_MASK.
    return mask == UCHAR_INVALID_CODE ? 0 : static_cast<char_class_type>(static_cast<uint32_t>(mask));
}

UnicodeRegexTraits::string_type UnicodeRegexTraits::lookup_collatename(const char_type* p1,
                                                                       const char_type* p2) const
{
    // A single code point names itself. "[[.x.]]" is just "x".
    if (p2 - p1 == 1) {
        return {p1, p2};
    }
    const std::string name = AsciiName(p1, p2);
    if (name.empty()) {
        return {};
    }
    // The matcher's own names come first. Otherwise ICU's extended names are tried, such as "LATIN
    // SMALL LETTER A", and a failed lookup gives an empty result.
    const std::string known = boost::BOOST_REGEX_DETAIL_NS::lookup_default_collate_name(name);
    if (!known.empty()) {
        return {known.begin(), known.end()};
    }
    UErrorCode status = U_ZERO_ERROR;
    const UChar32 named = u_charFromName(U_EXTENDED_CHAR_NAME, name.c_str(), &status);
    return U_SUCCESS(status) ? string_type{named} : string_type{};
}

bool UnicodeRegexTraits::isctype(char_type c, char_class_type classes) const
{
    // A mask holding several classes accepts a character in any of them. kAny accepts every code
    // point from 0 to 0x10FFFF.
    return (classes & U_GET_GC_MASK(c)) != 0 || ((classes & kBlank) != 0 && u_isblank(c)) ||
           ((classes & kSpace) != 0 && u_isspace(c)) || ((classes & kHexDigit) != 0 && u_digit(c, 16) >= 0) ||
           ((classes & kUnderscore) != 0 && c == '_') || ((classes & kBeyondLatin1) != 0 && c > 0xFF) ||
           ((classes & kAny) != 0 && c >= 0 && c <= 0x10FFFF) ||
           ((classes & kAscii) != 0 && c >= 0 && c < 0x80) || ((classes & kVertical) != 0 && Vertical(c)) ||
           ((classes & kHorizontal) != 0 && u_isspace(c) && !Vertical(c));
}

int UnicodeRegexTraits::value(char_type c, int radix) const
{
    // u_digit gives -1 when c is not a digit in the radix, which stops toi. Digits of every script
    // count, so an Arabic-Indic digit is read as a decimal digit.
    return u_digit(c, static_cast<int8_t>(radix));
}

} // namespace TealProxy
