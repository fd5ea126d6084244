/*
 * Converts each code-page text to a UTF-16 ICU string, maps it one code point at a time with an
 * ICU case function, and converts the result back. MapCodePoints is the single loop shared by the
 * three case changes.
 */
#include "proxy/definition/TextCase.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/text/CodePage.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

using TealConfig::GetConfigBool;
using TextConversion::CodePageToWide;
using TextConversion::WideToCodePage;

namespace TealProxy {

namespace {

icu::UnicodeString ToUnicode(const std::string& text)
{
    std::u16string wide = CodePageToWide(text);
    return icu::UnicodeString(wide.data(), static_cast<int32_t>(wide.size()));
}

std::string FromUnicode(const icu::UnicodeString& text)
{
    return WideToCodePage(std::u16string_view(text.getBuffer(), static_cast<std::size_t>(text.length())));
}

// Maps each code point on its own (simple case mapping), so a text keeps its character count.
template <typename Map>
std::string MapCodePoints(const std::string& text, Map map)
{
    icu::UnicodeString in = ToUnicode(text);
    icu::UnicodeString out;
    bool previousLetter = false;
    // moveIndex32 steps over a surrogate pair as one character, and previousLetter is judged on
    // the unmapped character. Example: "NEW-YORK" becomes "New-York", since the hyphen is not a
    // letter.
    for (int32_t i = 0; i < in.length(); i = in.moveIndex32(i, 1)) {
        UChar32 c = in.char32At(i);
        out.append(map(c, previousLetter));
        previousLetter = u_isalpha(c) != 0;
    }
    return FromUnicode(out);
}

} // namespace

std::string LowerAfterFirstLetter(const std::string& text)
{
    return MapCodePoints(text, [](UChar32 c, bool afterLetter) { return afterLetter ? u_tolower(c) : c; });
}

std::string LowerText(const std::string& text)
{
    return MapCodePoints(text, [](UChar32 c, bool) { return u_tolower(c); });
}

std::string UpperText(const std::string& text)
{
    return MapCodePoints(text, [](UChar32 c, bool) { return u_toupper(c); });
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b)
{
    // Byte-equal texts skip both conversions; otherwise ICU compares them with full default case
    // folding.
    if (a == b) {
        return true;
    }
    return ToUnicode(a).caseCompare(ToUnicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

void CapitaliseCaption(std::string& text)
{
    // An empty text returns before the configuration is read.
    if (text.empty()) {
        return;
    }
    if (GetConfigBool(ConfigKeys::ConvertCaptions, true)) {
        text = LowerAfterFirstLetter(text);
    }
}

} // namespace TealProxy
