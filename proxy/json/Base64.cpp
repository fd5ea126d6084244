// Standard base64 encoder and the strict decoder used for binary message bodies.
#include "proxy/json/Base64.h"

#include <array>

namespace TealProxy {

namespace {

// The index of a character is its 6-bit value: 'A' is 0 and '/' is 63.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Built at compile time: every byte maps to -1 except the 64 alphabet characters, which map to
// their index; "=" stays -1.
constexpr std::array<int, 256> MakeDecodeTable()
{
    std::array<int, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr std::array<int, 256> kDecode = MakeDecodeTable();

// The cast keeps bytes above 127 from becoming negative indices where char is signed.
int Sextet(char c)
{
    return kDecode[static_cast<unsigned char>(c)];
}

} // namespace

std::string Base64Encode(const unsigned char* bytes, std::size_t length)
{
    std::string out;
    if (length == 0) {
        return out;
    }
    // Every 3 bytes, or any part of them, give 4 characters, e.g. 4 bytes reserve 8.
    out.reserve(4 * ((length + 2) / 3));
    std::size_t i = 0;
    // Each full group of 3 bytes (24 bits) splits into four 6-bit indices, high bits first.
    for (; i + 3 <= length; i += 3) {
        const unsigned b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3U) << 4) | (b1 >> 4)];
        out += kAlphabet[((b1 & 15U) << 2) | (b2 >> 6)];
        out += kAlphabet[b2 & 63U];
    }
    // One leftover byte: its 8 bits fill two characters, the second padded with four zero bits,
    // followed by "==".
    if (length - i == 1) {
        const unsigned b0 = bytes[i];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[(b0 & 3U) << 4];
        out += "==";
    } else if (length - i == 2) {
        const unsigned b0 = bytes[i], b1 = bytes[i + 1];
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 & 3U) << 4) | (b1 >> 4)];
        out += kAlphabet[(b1 & 15U) << 2];
        out += '=';
    }
    return out;
}

std::string Base64EncodeBuffer(const unsigned char* bytes, std::size_t length)
{
    return Base64Encode(bytes, length);
}

std::string Base64Decode(std::string_view text)
{
    const std::size_t n = text.size();
    if (n == 0 || n % 4 != 0) {
        return {};
    }
    // Only padding may fall outside the alphabet: "=" last, or "==" last.
    for (std::size_t i = 0; i < n; ++i) {
        // Scanning stops at the first character outside the alphabet, which must be the final "="
        // or the first of a final "=="; anything else, e.g. "A=AA" or "AB=C", returns "".
        if (Sextet(text[i]) >= 0) {
            continue;
        }
        const bool padLast = text[i] == '=' && i == n - 1;
        const bool padLastTwo = text[i] == '=' && i == n - 2 && text[n - 1] == '=';
        if (!padLast && !padLastTwo) {
            return {};
        }
        break;
    }
    std::string out;
    // Upper bound; padding makes the result one or two bytes shorter.
    out.reserve(n / 4 * 3);
    for (std::size_t i = 0; i < n; i += 4) {
        const int s0 = Sextet(text[i]);
        const int s1 = Sextet(text[i + 1]);
        // First byte: all 6 bits of s0 and the top 2 bits of s1.
        out += static_cast<char>((s0 << 2) | (s1 >> 4));
        // The check above allows "=" only in the last group, so stopping here ends decoding after
        // that group's first byte.
        if (text[i + 2] == '=') {
            break;
        }
        const int s2 = Sextet(text[i + 2]);
        // Second byte: the low 4 bits of s1 and the top 4 bits of s2.
        out += static_cast<char>(((s1 & 15) << 4) | (s2 >> 2));
        if (text[i + 3] == '=') {
            break;
        }
        const int s3 = Sextet(text[i + 3]);
        // Third byte: the low 2 bits of s2 and all of s3, e.g. "TWFu" gives "Man".
        out += static_cast<char>(((s2 & 3) << 6) | s3);
    }
    return out;
}

} // namespace TealProxy
