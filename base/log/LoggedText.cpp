/*
 * Builds one log line from a text in a single pass over at most kMaxLoggedText bytes; the
 * backslash is escaped too, so every written escape is unambiguous, and bytes from 0x80 up pass
 * through unchanged.
 */
#include "base/log/LoggedText.h"

namespace ProgramLog {

std::string LoggedText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string_view shown = text.substr(0, kMaxLoggedText);
    std::string out;
    out.reserve(shown.size() + 32);
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            // Byte 0x1b gives the hex digits 1 and b, so it is written as "\x1b".
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    // A 5000-byte text shows its first 4096 bytes and then "... (5000 bytes)".
    if (text.size() > shown.size()) {
        out += "... (" + std::to_string(text.size()) + " bytes)";
    }
    return out;
}

} // namespace ProgramLog
