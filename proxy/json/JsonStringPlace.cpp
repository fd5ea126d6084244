#include "proxy/json/JsonStringPlace.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unicode/utf8.h>

namespace JsonUtil {
namespace {

// The quote that opened the string holding the byte before end: the nearest quote before it with
// an even number of backslashes in front (an escaped quote does not end a string, any other does).
std::size_t OpeningQuote(std::string_view text, std::size_t end)
{
    for (std::size_t at = end; at-- > 0;) {
        if (text[at] != '"') {
            continue;
        }
        std::size_t slashes = 0;
        while (slashes < at && text[at - 1 - slashes] == '\\') {
            ++slashes;
        }
        if (slashes % 2 == 0) {
            return at;
        }
    }
    return std::string_view::npos;
}

std::optional<std::uint32_t> Hex4(std::string_view text, std::size_t at)
{
    if (at + 4 > text.size()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

void AppendUtf8(std::uint32_t c, std::string& out)
{
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
    out.append(bytes, static_cast<std::size_t>(length));
}

// The length of the well-formed UTF-8 sequence at at (as strict as the parser: no overlong form,
// surrogate or code point past U+10FFFF), 0 when the bytes there are none.
std::size_t Utf8Length(std::string_view text, std::size_t at)
{
    auto i = static_cast<int32_t>(at);
    UChar32 c = 0;
    U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
    return c < 0 ? 0 : static_cast<std::size_t>(i) - at;
}

// One escape at at (text[at] is the backslash) appended to out; answers its length, 0 where the
// parser refuses it (a surrogate escape that is not half of a pair).
std::size_t AppendEscape(std::string_view text, std::size_t at, std::string& out)
{
    if (at + 1 >= text.size()) {
        return 0;
    }
    const char kind = text[at + 1];
    if (kind != 'u') {
        static constexpr std::string_view kFrom = "bfnrt/\\\"";
        static constexpr std::string_view kTo = "\b\f\n\r\t/\\\"";
        const std::size_t i = kFrom.find(kind);
        if (i == std::string_view::npos) {
            return 0;
        }
        out += kTo[i];
        return 2;
    }
    const std::optional<std::uint32_t> unit = Hex4(text, at + 2);
    if (!unit || (*unit >= 0xDC00 && *unit <= 0xDFFF)) {
        return 0;
    }
    if (*unit < 0xD800 || *unit > 0xDBFF) {
        AppendUtf8(*unit, out);
        return 6;
    }
    const std::optional<std::uint32_t> low =
        text.substr(at + 6, 2) == "\\u" ? Hex4(text, at + 8) : std::nullopt;
    if (!low || *low < 0xDC00 || *low > 0xDFFF) {
        return 0;
    }
    AppendUtf8(0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00), out);
    return 12;
}

} // namespace

TextConversion::RefusedCharacter RefusedInString(std::string_view text, std::size_t stopped, std::string what)
{
    stopped = std::min(stopped, text.size());
    // The byte read last may be the closing quote (a lone surrogate or a cut sequence just before
    // it), so the search starts before it.
    const std::size_t quote = stopped >= 2 ? OpeningQuote(text, stopped - 1) : std::string_view::npos;
    std::string decoded;
    if (quote != std::string_view::npos) {
        for (std::size_t at = quote + 1; at < stopped;) {
            const auto c = static_cast<unsigned char>(text[at]);
            std::size_t length = 0;
            if (c == '\\') {
                length = AppendEscape(text, at, decoded);
            } else if (c >= 0x20 && c < 0x80 && c != '"') {
                decoded += static_cast<char>(c);
                length = 1;
            } else if (c >= 0x80) {
                length = Utf8Length(text, at);
                decoded.append(text.substr(at, length));
            }
            if (length == 0) {
                break; // the character refused
            }
            at += length;
        }
    }
    return TextConversion::RefusedAt(decoded, decoded.size(), std::move(what));
}

} // namespace JsonUtil
