/*
 * Copies the text, turns a final ^Z into a blank, and, when a form feed is present, walks the text
 * line by line. It tracks whether the last line with visible text ended in "//". A line holding
 * only blanks and form feeds that follows such an ending, or the start of the text, has its form
 * feeds turned into spaces.
 */
#include "base/text/PageMarks.h"

namespace TextConversion {

namespace {

constexpr char32_t kFormFeed = 0x0C;
constexpr char32_t kEndOfFile = 0x1A;

template <typename Unit>
bool IsLineEnd(Unit unit)
{
    return unit == Unit('\n') || unit == Unit('\r');
}

template <typename Unit>
bool IsBlank(Unit unit)
{
    return unit == Unit(' ') || unit == Unit('\t');
}

template <typename Unit>
std::basic_string<Unit> Blanked(std::basic_string_view<Unit> text)
{
    std::basic_string<Unit> out(text);
    if (!out.empty() && out.back() == Unit(kEndOfFile)) {
        out.back() = Unit(' ');
    }
    if (out.find(Unit(kFormFeed)) == std::basic_string<Unit>::npos) {
        return out;
    }
    // It starts true, so form-feed lines before any visible text are also blanked.
    bool afterSet = true; // nothing but blanks so far, or a set's end
    for (std::size_t start = 0; start < out.size();) {
        std::size_t end = start;
        // A \r\n pair leaves an empty line between the two units; that line is blank with no feeds
        // and leaves afterSet unchanged.
        while (end < out.size() && !IsLineEnd(out[end])) {
            ++end;
        }
        bool feeds = false;
        bool blank = true;
        std::size_t last = start; // one past the last visible unit of the line
        for (std::size_t i = start; i < end; ++i) {
            if (out[i] == Unit(kFormFeed)) {
                feeds = true;
            } else if (!IsBlank(out[i])) {
                blank = false;
                last = i + 1;
            }
        }
        if (!blank) {
            // last skips trailing blanks. For example, "A// " gives last - start = 3 and ends in
            // "//", so afterSet becomes true. A lone "/" gives false.
            afterSet = last - start >= 2 && out[last - 1] == Unit('/') && out[last - 2] == Unit('/');
        } else if (feeds && afterSet) {
            for (std::size_t i = start; i < end; ++i) {
                if (out[i] == Unit(kFormFeed)) {
                    out[i] = Unit(' ');
                }
            }
        }
        // This steps past the line-end unit; at the end of the text it steps past the size and
        // ends the loop.
        start = end + 1;
    }
    return out;
}

} // namespace

std::string BlankPageMarks(std::string_view text)
{
    return Blanked(text);
}

std::u16string BlankPageMarks(std::u16string_view text)
{
    return Blanked(text);
}

} // namespace TextConversion
