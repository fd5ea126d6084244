/*
 * Builds a percent-encoded copy of a byte string: each byte at or above 0x80, or in the reserved
 * set, becomes '%' and two lower-case hex digits.
 */
#include "base/text/PercentEncode.h"

namespace TextConversion {

std::string percentEncode(std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    static constexpr std::string_view reserved = " !#%*+?";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || reserved.find(c) != std::string_view::npos) {
            encoded.push_back('%');
            // For example, '+' (0x2B) gives "%2b".
            encoded.push_back(hex[byte >> 4]);
            encoded.push_back(hex[byte & 0x0F]);
        } else {
            encoded.push_back(c);
        }
    }
    return encoded;
}

} // namespace TextConversion
