/*
 * Converts default-code-page text to UTF-16 and formats each code point as "U+" followed by at
 * least four hex digits, with the codes separated by blanks.
 */
#include "base/text/CharacterCodes.h"

#include "base/text/CodePage.h"

#include <cstdio>
#include <unicode/utf16.h>

namespace TextConversion {

std::string CharacterCodes(std::string_view text)
{
    const std::u16string units = CodePageToWide(text);
    std::string codes;
    for (std::size_t at = 0; at < units.size();) {
        UChar32 c = 0;
        // A surrogate pair becomes one code point, so it prints as a single code such as
        // "U+1F600".
        U16_NEXT(units.data(), at, units.size(), c);
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        codes += (codes.empty() ? "" : " ") + std::string(code);
    }
    return codes;
}

} // namespace TextConversion
