// The character rules of the regular-expression matcher over code points: case folded by
// Unicode's rules, classes ("\w", "\d", "\s", "[[:alpha:]]", "\p{Lu}") from Unicode's character
// properties, digits of every script, word boundaries between Unicode's word characters. Built on
// ICU's common library alone: collation (the matcher's "collate" option, which a search never
// sets) orders by code point, so no engine loads ICU's collation library for a search.
#pragma once

#include <boost/regex.hpp>
#include <cstdint>
#include <locale>
#include <string>
#include <unicode/umachine.h>
#include <vector>

namespace TealProxy {

class UnicodeRegexTraits
{
public:
    using char_type = UChar32;
    using size_type = std::size_t;
    using string_type = std::vector<char_type>;
    using locale_type = std::locale;
    using char_class_type = std::uint64_t;

    struct boost_extensions_tag
    {
    };

    static size_type length(const char_type* p);

    boost::regex_constants::syntax_type syntax_type(char_type c) const;
    boost::regex_constants::escape_syntax_type escape_syntax_type(char_type c) const;
    char_type translate(char_type c) const { return c; }
    char_type translate_nocase(char_type c) const;
    char_type translate(char_type c, bool icase) const { return icase ? translate_nocase(c) : c; }
    char_type tolower(char_type c) const;
    char_type toupper(char_type c) const;
    string_type transform(const char_type* p1, const char_type* p2) const { return {p1, p2}; }
    string_type transform_primary(const char_type* p1, const char_type* p2) const;
    char_class_type lookup_classname(const char_type* p1, const char_type* p2) const;
    string_type lookup_collatename(const char_type* p1, const char_type* p2) const;
    bool isctype(char_type c, char_class_type classes) const;
    boost::intmax_t toi(const char_type*& p1, const char_type* p2, int radix) const
    {
        return boost::BOOST_REGEX_DETAIL_NS::global_toi(p1, p2, radix, *this);
    }
    int value(char_type c, int radix) const;
    locale_type imbue(const locale_type& locale) { return locale; }
    locale_type getloc() const { return {}; }
    std::string error_string(boost::regex_constants::error_type error) const
    {
        return boost::BOOST_REGEX_DETAIL_NS::get_default_error_string(error);
    }
};

using UnicodeRegex = boost::basic_regex<UChar32, UnicodeRegexTraits>;

} // namespace TealProxy
