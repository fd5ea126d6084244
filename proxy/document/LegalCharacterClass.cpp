// Character classes of legal field characters.
#include "proxy/document/LegalCharacterClass.h"

#include <set>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <vector>

namespace TealProxy {

namespace {

// Writes one character as UTF-8 into a class under construction. The four characters that have a
// meaning inside brackets get a backslash first. A code that U8_APPEND cannot encode (a surrogate,
// or one past 0x10FFFF) adds nothing.
void AppendCharacter(std::string& out, UChar32 c)
{
    if (c == '-' || c == '\\' || c == ']' || c == '^') {
        out += '\\';
    }
    char buffer[U8_MAX_LENGTH] = {};
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH, c, error);
    if (!error) {
        out.append(buffer, static_cast<std::size_t>(length));
    }
}

} // namespace

// Collects the codes in a std::set, so duplicates count once and the order is by code point. It
// then checks the case, then writes each run of consecutive codes.
std::string LegalCharacterClass(const std::string& characters, bool& ignoreCase)
{
    std::set<UChar32> codes;
    const auto* bytes = reinterpret_cast<const uint8_t*>(characters.data());
    const auto length = static_cast<int32_t>(characters.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // A byte that is not UTF-8 stands for itself (single-byte code pages).
        codes.insert(c < 0 ? static_cast<UChar32>(bytes[i - 1]) : c);
    }
    ignoreCase = false;
    if (codes.empty()) {
        return {};
    }
    ignoreCase = true;
    // Any code that has a different upper-case form clears the flag. "AB1" keeps ignoreCase true;
    // "Ab" makes it false.
    for (UChar32 c : codes) {
        if (u_toupper(c) != c) {
            ignoreCase = false;
            break;
        }
    }
    const std::vector<UChar32> sorted(codes.begin(), codes.end());
    std::string out = "[";
    // j walks to the end of each run of consecutive codes. For a, b, c, e, f the first run is
    // i..i+2 and writes "a-c"; the run e, f has j == i + 1 and writes "ef".
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) {
            ++j;
        }
        AppendCharacter(out, sorted[i]);
        if (j - i >= 2) {
            out += '-';
            AppendCharacter(out, sorted[j]);
        } else if (j == i + 1) {
            AppendCharacter(out, sorted[j]);
        }
        i = j + 1;
    }
    out += ']';
    return out;
}

} // namespace TealProxy
