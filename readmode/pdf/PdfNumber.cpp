/*
 * Formats a double as PDF number text through std::to_chars in fixed notation, which never
 * consults the locale, then trims the fraction.
 */
#include "readmode/pdf/PdfNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace TealProxy::ReadMode {

std::string PdfNumber(double value, int decimals)
{
    // The greatest real a PDF reader is bound to take.
    constexpr double kLargest = 3.403e38;
    // Wider requests are clamped, so decimals of 12 act as 9 and -1 as 0.
    constexpr int kMostDecimals = 9;
    if (!std::isfinite(value) || std::abs(value) > kLargest) {
        throw std::range_error("a number outside the range a PDF file can hold");
    }
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                            std::clamp(decimals, 0, kMostDecimals));
    if (error != std::errc()) {
        throw std::range_error("a number outside the range a PDF file can hold");
    }
    // Example: 2.5 with 3 decimals prints "2.500", trimmed to "2.5"; 3.0 prints "3.000", then "3."
    // and "3".
    std::string out(text, end);
    // Zeros are trimmed only after a point, so "100" keeps its zeros.
    if (out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.') {
            out.pop_back();
        }
    }
    // -0.0001 with 2 decimals prints "-0.00" and trims to "-0", given here as "0".
    return out == "-0" ? "0" : out;
}

} // namespace TealProxy::ReadMode
