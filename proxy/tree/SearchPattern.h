// A user's regular expression over the values of a message (searchInTree, replaceAll): compiled and
// matched on characters, not bytes, so that no match begins or ends inside a character. "." is one
// character, case is folded by Unicode's rules when it is ignored ("été" finds "ÉTÉ"), and "\b" and
// "\w" know the letters and digits of every script ("\bÉTÉ\b" is a word). The syntax is Perl's and
// a replacement's format the library's default ("$&" the match, "$1" its first group). Every text
// is in the default code page. Matching runs under the matcher's complexity limit: a pattern that
// would backtrack without end fails the call with the search error (50019), as one that does not
// compile does, naming the pattern.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace TealProxy {

class SearchPattern
{
public:
    SearchPattern(const std::string& pattern, bool ignoreCase);
    ~SearchPattern();
    SearchPattern(const SearchPattern&) = delete;
    SearchPattern& operator=(const SearchPattern&) = delete;

    // Whether the text holds a match.
    bool Found(const std::string& text) const;
    // The successive matches in the text that do not overlap.
    std::size_t Count(const std::string& text) const;
    // The text with every match replaced by the format. Once the new text would pass room bytes the
    // edit is refused as one that makes the document too large (50032), before more is built.
    std::string Replace(const std::string& text, const std::string& format, std::uint64_t room) const;

private:
    struct Expression;

    template <typename Step>
    auto WithinLimit(Step step) const;

    std::string pattern_;
    std::unique_ptr<const Expression> expression_;
};

} // namespace TealProxy
