// Soft line breaks of free text: where formatting breaks a free text line that would pass the
// line limit, it writes a blank, a line break and a blank; reading removes that sequence again,
// so the wrapped text reads back to the same value. Other line breaks of free text are kept.
#pragma once

#include <string>
#include <string_view>

namespace Forms::Engine {

inline constexpr std::string_view kSoftBreak = " \n ";

// The text with every soft break removed (line breaks are "\n" here, carriage returns gone).
inline std::string RemoveSoftBreaks(std::string text)
{
    for (std::size_t at = text.find(kSoftBreak); at != std::string::npos; at = text.find(kSoftBreak, at)) {
        text.erase(at, kSoftBreak.size());
    }
    return text;
}

} // namespace Forms::Engine
