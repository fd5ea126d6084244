/*
 * Provides the front end's text and path helpers: percent-decoding and -encoding, trimming white
 * space, joining components into a code-page path, splitting a path at either slash, and
 * demangling type names. JoinPath's result depends on the default code page through
 * Utf8ToCodePage.
 */
#include "WebServer/Common/TextHelpers.h"

#include "WebServer/Common/HexDigit.h"
#include "base/text/CodePage.h"
#include "platform/MallocPtr.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string_view>

using TextConversion::Utf8ToCodePage;

namespace TealProxy {

namespace {

using TealProxy::HexValue;

bool IsAsciiAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr std::string_view whiteSpace = " \t\n\v\f\r";

} // namespace

void UrlDecode(std::string& text)
{
    size_t position = 0;
    for (;;) {
        const size_t percent = text.find('%', position);
        // Fewer than three bytes from '%' to the end cannot hold an escape, so the scan stops
        // there: "ab%4" stays as it is.
        if (percent == std::string::npos || text.size() - percent < 3) {
            return;
        }
        const int high = HexValue(text[percent + 1]);
        const int low = HexValue(text[percent + 2]);
        if (high >= 0 && low >= 0) {
            text.replace(percent, 3, 1, static_cast<char>(high * 16 + low));
        }
        // Resuming one past the '%' means a decoded byte is never rescanned: "%2541" turns "%25"
        // into '%' and the scan moves on to "41".
        position = percent + 1;
    }
}

std::string UrlEncode(const std::string& text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        // Only ASCII letters and digits stay as they are. Even '-', '.', '_' and '~' are escaped,
        // and a space becomes "%20".
        if (IsAsciiAlphanumeric(c)) {
            encoded.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded.push_back('%');
            encoded.push_back(hex[byte >> 4]);
            encoded.push_back(hex[byte & 0x0F]);
        }
    }
    return encoded;
}

void Trim(std::string& text, int mode)
{
    if (mode == 2 || mode == 3) {
        // For an all-white text this is npos, and the whole string is erased; mode 3 then has
        // nothing left to trim on the left.
        const size_t last = text.find_last_not_of(whiteSpace);
        text.erase(last == std::string::npos ? 0 : last + 1);
    }
    if (mode == 1 || mode == 3) {
        text.erase(0, std::min(text.find_first_not_of(whiteSpace), text.size()));
    }
}

void JoinPath(std::string& out, const std::vector<std::string>& components)
{
    for (size_t i = 0; i < components.size(); ++i) {
        if (i > 0) {
            out.push_back('/');
        }
        out += Utf8ToCodePage(components[i]);
    }
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> components;
    size_t start = 0;
    for (;;) {
        // Either slash separates. When none is left, separator is npos and substr takes the rest,
        // so an empty path gives one empty component.
        const size_t separator = path.find_first_of("/\\", start);
        components.push_back(path.substr(start, separator - start));
        if (separator == std::string::npos) {
            return components;
        }
        start = separator + 1;
    }
}

std::string StripClassPrefix(const std::string& typeName)
{
    int status = 0;
    const Platform::MallocPtr<char> demangled(
        abi::__cxa_demangle(typeName.c_str(), nullptr, nullptr, &status));
    // A nonzero status, for example for a name that is not mangled, keeps typeName as it came.
    std::string readable = status == 0 && demangled ? std::string(demangled.get()) : typeName;
    constexpr std::string_view prefix = "class ";
    if (readable.starts_with(prefix)) {
        readable.erase(0, prefix.size());
    }
    return readable;
}

} // namespace TealProxy
