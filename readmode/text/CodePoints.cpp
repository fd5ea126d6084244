#include "readmode/text/CodePoints.h"

#include "base/text/CodePage.h"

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

} // namespace TealProxy::ReadMode
