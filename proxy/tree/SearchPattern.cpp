// User patterns matched over the code points of a text, with Unicode's character rules
// (UnicodeRegexTraits). The text is handed to the matcher as an array of code points: the matcher bounds its
// work by the length of an input it can index, and over one it can only step through (UTF-8 decoded as it
// goes) a runaway pattern would run a thousand times longer before it gives up.
#include "proxy/tree/SearchPattern.h"

#include "base/text/CodePage.h"
#include "proxy/document/DocumentSize.h"
#include "proxy/json/ProxyError.h"
#include "proxy/tree/UnicodeRegexTraits.h"

#include <iterator>
#include <stdexcept>
#include <unicode/utf16.h>

namespace TealProxy {

namespace {

using CodePoints = std::basic_string<UChar32>;
using Matches = boost::regex_iterator<const UChar32*, UChar32, UnicodeRegexTraits>;

CodePoints ToCodePoints(const std::string& text)
{
    const std::u16string wide = TextConversion::CodePageToWide(text);
    CodePoints points;
    points.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size();) {
        UChar32 c = 0;
        U16_NEXT(wide.data(), i, wide.size(), c);
        points.push_back(c);
    }
    return points;
}

std::string FromCodePoints(const CodePoints& points)
{
    std::u16string wide;
    wide.reserve(points.size());
    for (const UChar32 c : points) {
        if (U_IS_BMP(c)) {
            wide.push_back(static_cast<char16_t>(c));
        } else {
            wide.push_back(U16_LEAD(c));
            wide.push_back(U16_TRAIL(c));
        }
    }
    return TextConversion::WideToCodePage(wide);
}

// An output iterator that appends code points to a text and refuses the edit (50032) once the text
// would pass `room` of them: every character takes a byte at least, so a replacement that would make
// a value larger than a whole document stops there.
class BoundedAppender
{
public:
    using iterator_category = std::output_iterator_tag;
    using value_type = void;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = void;

    BoundedAppender(CodePoints& text, std::uint64_t room) : text_(&text), room_(room) {}
    BoundedAppender& operator=(UChar32 c)
    {
        if (text_->size() >= room_) {
            RefuseLargerDocument();
        }
        text_->push_back(c);
        return *this;
    }
    BoundedAppender& operator*() { return *this; }
    BoundedAppender& operator++() { return *this; }
    BoundedAppender operator++(int) { return *this; }

private:
    CodePoints* text_;
    std::uint64_t room_;
};

} // namespace

struct SearchPattern::Expression
{
    UnicodeRegex regex;
};

SearchPattern::SearchPattern(const std::string& pattern, bool ignoreCase) : pattern_(pattern)
{
    const CodePoints points = ToCodePoints(pattern);
    try {
        expression_ = std::make_unique<const Expression>(Expression{
            UnicodeRegex(points.data(), points.data() + points.size(),
                         ignoreCase ? boost::regex::perl | boost::regex::icase : boost::regex::perl)});
    } catch (const boost::regex_error& error) {
        ThrowProxyError(ErrorCode::kSearchPattern,
                        pattern_ + " is not a valid regular expression: " + error.what());
    }
}

SearchPattern::~SearchPattern() = default;

template <typename Step>
auto SearchPattern::WithinLimit(Step step) const
{
    try {
        return step();
    } catch (const std::runtime_error& error) {
        // The matcher gives up on patterns that would backtrack without end.
        ThrowProxyError(ErrorCode::kSearchPattern,
                        pattern_ + " is not a valid regular expression: " + error.what());
    }
}

bool SearchPattern::Found(const std::string& text) const
{
    const CodePoints points = ToCodePoints(text);
    return WithinLimit([&] {
        return boost::regex_search(points.data(), points.data() + points.size(), expression_->regex);
    });
}

std::size_t SearchPattern::Count(const std::string& text) const
{
    const CodePoints points = ToCodePoints(text);
    return WithinLimit([&] {
        return static_cast<std::size_t>(std::distance(
            Matches(points.data(), points.data() + points.size(), expression_->regex), Matches()));
    });
}

std::string SearchPattern::Replace(const std::string& text, const std::string& format,
                                   std::uint64_t room) const
{
    const CodePoints points = ToCodePoints(text);
    const CodePoints with = ToCodePoints(format);
    CodePoints result;
    WithinLimit([&] {
        boost::regex_replace(BoundedAppender(result, room), points.data(), points.data() + points.size(),
                             expression_->regex, with.c_str());
        return true;
    });
    std::string written = FromCodePoints(result);
    if (written.size() > room) {
        RefuseLargerDocument();
    }
    return written;
}

} // namespace TealProxy
