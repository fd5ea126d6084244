/*
 * Estimates how much of the printed sheet a text or a table's rows take, counting characters as
 * code points and measuring in CSS pixels. Lines and LongestLine both walk the text one
 * line-feed-separated segment at a time. CharactersPerLine turns column shares into characters per
 * line, and PieceStarts groups row heights into printed pieces.
 */
#include "readmode/html/PrintEstimate.h"

#include "readmode/text/CodePoints.h"

#include <algorithm>

namespace TealProxy::ReadMode {

std::size_t Lines(const std::string& text, std::size_t perLine)
{
    std::size_t lines = 0;
    std::size_t start = 0;
    do {
        const std::size_t end = text.find('\n', start);
        const std::size_t length =
            codePointCount(text.substr(start, end == std::string::npos ? end : end - start));
        // A segment of 15 characters in a 7-character column takes (15 + 6) / 7 = 3 lines. An
        // empty segment still counts one line, so "ab\n" gives 2.
        lines += std::max<std::size_t>(1, (length + perLine - 1) / perLine);
        // When no line feed is found, start becomes npos, which ends the loop after the last
        // segment.
        start = end == std::string::npos ? end : end + 1;
    } while (start != std::string::npos);
    return lines;
}

std::size_t LongestLine(const std::string& text)
{
    std::size_t longest = 0;
    std::size_t start = 0;
    do {
        const std::size_t end = text.find('\n', start);
        longest = std::max(longest,
                           codePointCount(text.substr(start, end == std::string::npos ? end : end - start)));
        start = end == std::string::npos ? end : end + 1;
    } while (start != std::string::npos);
    return longest;
}

std::vector<std::size_t> CharactersPerLine(const std::vector<std::size_t>& shares)
{
    std::size_t total = 0;
    for (std::size_t share : shares) {
        total += share;
    }
    std::vector<std::size_t> perLine;
    for (std::size_t share : shares) {
        // With shares {1, 3}: total 4, widths 232 and 696, giving (232 - 10) / 7 = 31 and (696 -
        // 10) / 7 = 98 characters. All-zero shares divide by 1 and give the minimum of 2.
        const std::size_t width = kBodyWidth * share / std::max<std::size_t>(1, total);
        perLine.push_back(
            std::max<std::size_t>(2, (width > kRowPadding ? width - kRowPadding : 0) / kCharacterWidth));
    }
    return perLine;
}

std::vector<std::size_t> PieceStarts(const std::vector<std::size_t>& heights,
                                     const std::vector<bool>& breakable)
{
    // The first piece always starts at row 0, even for no rows.
    std::vector<std::size_t> starts{0};
    std::size_t used = 0;
    for (std::size_t r = 0; r < heights.size(); ++r) {
        // A set taller than three pieces is broken inside its rows, so that no piece outgrows a sheet.
        if (r > 0 && used + heights[r] > (breakable[r] ? kPieceHeight : 3 * kPieceHeight)) {
            starts.push_back(r);
            used = 0;
        }
        used += heights[r];
    }
    return starts;
}

} // namespace TealProxy::ReadMode
