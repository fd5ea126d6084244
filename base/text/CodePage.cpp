#include "base/text/CodePage.h"

#include "base/text/ConverterCache.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace TextConversion {

namespace {

icu::UnicodeString ToUnicode(std::string_view bytes, UConverter& converter)
{
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        throw std::runtime_error("Conversion to unicode failed.");
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), &converter, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("Conversion to unicode failed.");
    }
    return text;
}

std::string FromUnicode(const icu::UnicodeString& text, UConverter& converter)
{
    static constexpr const char* failure = "UnicodeToCP: Extract to codepage failed.";
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = text.extract(nullptr, 0, &converter, status);
    if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) {
        status = U_ZERO_ERROR;
    }
    if (U_FAILURE(status) || length < 0 || length == INT32_MAX) {
        throw std::runtime_error(failure);
    }
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    ucnv_resetFromUnicode(&converter);
    const int32_t written = text.extract(buffer.data(), length + 1, &converter, status);
    if (U_FAILURE(status) || written >= length + 1) {
        throw std::runtime_error(failure);
    }
    // A zero character inside the text ends the result, as it would for a C text.
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

// True when bytes is well-formed UTF-8 (as ICU's UTF-8 converter judges it: no overlong forms,
// surrogates or code points past U+10FFFF) and holds no NUL. A UTF-8 to UTF-8 conversion of such a
// text is the text itself, so the round trip through UTF-16 can be skipped; anything else takes the
// full conversion, which substitutes and cuts at the NUL.
bool IsCleanUtf8(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    size_t i = 0;
    // A word of plain ASCII without NUL leaves every high bit clear in word | (word - kLowBits).
    constexpr std::uint64_t kLowBits = 0x0101010101010101U;
    constexpr std::uint64_t kHighBits = 0x8080808080808080U;
    const auto plainBits = [data](size_t at) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + at, sizeof word);
        return word | (word - kLowBits);
    };
    while (i < size) {
        // Thirty-two, then eight bytes at a time while they are plain ASCII without NUL: a whole
        // tree's answer passes here, and nearly all of it is such bytes.
        constexpr size_t kWord = sizeof(std::uint64_t);
        if (size - i >= 4 * kWord &&
            ((plainBits(i) | plainBits(i + kWord) | plainBits(i + 2 * kWord) | plainBits(i + 3 * kWord)) &
             kHighBits) == 0) {
            i += 4 * kWord;
            continue;
        }
        if (size - i >= kWord && (plainBits(i) & kHighBits) == 0) {
            i += kWord;
            continue;
        }
        if (data[i] >= 0x80) {
            if (size - i > static_cast<size_t>(INT32_MAX)) {
                return false;
            }
            // U8_NEXT reads at most 4 bytes; the window keeps its int32_t offsets small.
            const int32_t length = static_cast<int32_t>(std::min<size_t>(size - i, 4));
            int32_t offset = 0;
            UChar32 c = 0;
            U8_NEXT(data + i, offset, length, c);
            if (c < 0) {
                return false;
            }
            i += static_cast<size_t>(offset);
        } else if (data[i] == 0) {
            return false;
        } else {
            ++i;
        }
    }
    return true;
}

bool IsUtf8(UConverter& converter)
{
    return ucnv_getType(&converter) == UCNV_UTF8;
}

} // namespace

void SetDefaultCodePage(const std::string& name)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* probe = ucnv_open(name.c_str(), &status);
    if (probe != nullptr) {
        ucnv_close(probe);
    }
    if (U_FAILURE(status) || probe == nullptr || name.empty()) {
        throw std::runtime_error("Create CodePage Converter failed.");
    }
    TextConversion::SetDefaultName(name);
}

std::string CodePageToUtf8(std::string_view text, std::string_view codePage)
{
    UConverter& source = TextConversion::NamedConverter(codePage);
    if (IsUtf8(source) && IsCleanUtf8(text)) {
        return std::string(text);
    }
    const icu::UnicodeString unicode = ToUnicode(text, source);
    return FromUnicode(unicode, TextConversion::Utf8Converter());
}

std::string MoveCodePageToUtf8(std::string text)
{
    if (IsUtf8(TextConversion::DefaultConverter()) && IsCleanUtf8(text)) {
        return text;
    }
    return CodePageToUtf8(text);
}

std::string Utf8ToCodePage(std::string_view utf8)
{
    UConverter& target = TextConversion::DefaultConverter();
    if (IsUtf8(target) && IsCleanUtf8(utf8)) {
        return std::string(utf8);
    }
    const icu::UnicodeString unicode = ToUnicode(utf8, TextConversion::Utf8Converter());
    return FromUnicode(unicode, target);
}

std::u16string CodePageToWide(std::string_view text)
{
    const icu::UnicodeString unicode = ToUnicode(text, TextConversion::DefaultConverter());
    std::u16string wide(static_cast<size_t>(unicode.length()) + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    unicode.extract(wide.data(), static_cast<int32_t>(wide.size()), status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("Extracting string from unicode failed.");
    }
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    return wide;
}

std::string WideToCodePage(std::u16string_view wide)
{
    const size_t end = wide.find(u'\0');
    const std::u16string_view used = wide.substr(0, end);
    if (used.size() > static_cast<size_t>(INT32_MAX)) {
        throw std::runtime_error("UnicodeToCP: Extract to codepage failed.");
    }
    const icu::UnicodeString unicode(used.data(), static_cast<int32_t>(used.size()));
    return FromUnicode(unicode, TextConversion::DefaultConverter());
}

} // namespace TextConversion
