// The one string-escaping rule of the JSON this system writes, as inline pieces: the browser's tree
// quotes hundreds of thousands of short texts straight into a reply, where a call per text shows.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace JsonUtil {

// Which bytes a JSON string escapes: control characters, '"' and '\\'. Bytes above 0x7f never
// need it, whatever code page they belong to.
inline constexpr auto kNeedsEscape = [] {
    std::array<bool, 256> table{};
    for (std::size_t byte = 0; byte < 0x20; ++byte) {
        table[byte] = true;
    }
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

// The longest escaped form of a byte: \u00xx.
inline constexpr std::size_t kLongestEscape = 6;

// The most bytes a text of size bytes takes quoted: the longest escape for each byte and the quotes.
constexpr std::size_t QuotedSizeBound(std::size_t size)
{
    return kLongestEscape * size + 2;
}

// Writes the escaped form of a byte that needs one (the short forms where JSON has them, \u00xx
// otherwise) at out and returns the end of what it wrote.
char* WriteEscaped(unsigned char byte, char* out);

// Writes text quoted exactly as AppendQuoted appends it, at out, which has room for
// QuotedSizeBound(text.size()) bytes; returns the end of what it wrote. The texts of a tree are
// short (names, ids, field values): copying as the bytes are checked beats finding a run first.
inline char* WriteQuoted(std::string_view text, char* out)
{
    *out++ = '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (kNeedsEscape[byte]) {
            out = WriteEscaped(byte, out);
        } else {
            *out++ = c;
        }
    }
    *out++ = '"';
    return out;
}

} // namespace JsonUtil
