#include "readmode/text/CodePoints.h"

#include "base/text/CodePage.h"

#include <algorithm>
#include <optional>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

using TextConversion::CodePageToWide;
using TextConversion::WideToCodePage;

namespace TealProxy::ReadMode {

namespace {

icu::UnicodeString Wide(const std::string& text)
{
    const std::u16string wide = CodePageToWide(text);
    return {wide.data(), static_cast<int32_t>(wide.size())};
}

} // namespace

std::size_t codePointCount(const std::string& text)
{
    return static_cast<std::size_t>(Wide(text).countChar32());
}

std::string firstCodePoints(const std::string& text, std::size_t count)
{
    const icu::UnicodeString wide = Wide(text);
    if (static_cast<std::size_t>(wide.countChar32()) <= count) {
        return text;
    }
    const int32_t cut = wide.moveIndex32(0, static_cast<int32_t>(count));
    return WideToCodePage(std::u16string_view(wide.getBuffer(), static_cast<std::size_t>(cut)));
}

namespace {

// The direction of the first letter that has a strong one (left to right, or right to left), or
// of the first right-to-left letter; nullopt when the text has none of them.
std::optional<bool> RightToLeft(const std::string& text, bool firstStrong)
{
    // Text of the first 128 characters alone, as most message text is, needs no conversion.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::nullopt;
    }
    const icu::UnicodeString wide = Wide(text);
    for (int32_t i = 0; i < wide.length(); i = wide.moveIndex32(i, 1)) {
        if (isRightToLeftCharacter(wide.char32At(i))) {
            return true;
        }
        if (firstStrong && u_charDirection(wide.char32At(i)) == U_LEFT_TO_RIGHT) {
            return false;
        }
    }
    return std::nullopt;
}

} // namespace

bool hasRightToLeft(const std::string& text)
{
    return RightToLeft(text, false).value_or(false);
}

bool startsRightToLeft(const std::string& text)
{
    return RightToLeft(text, true).value_or(false);
}

bool isRightToLeftCharacter(UChar32 c)
{
    const UCharDirection direction = u_charDirection(c);
    return direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC;
}

bool joinsRightToLeftLetters(UChar32 c)
{
    return c == u'-' || c == u'"' || c == u'\'';
}

} // namespace TealProxy::ReadMode
