// Compact writing of whole JSON texts.
#include "WebServer/Common/JsonUtil.h"

#include <charconv>
#include <stdexcept>

namespace JsonUtil {

namespace {

// The escaped form of a byte, or null for a byte written as it is (bytes above 0x7f pass
// unchanged, whatever code page they belong to).
const char* Escape(unsigned char byte)
{
    switch (byte) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        return nullptr;
    }
}

template <typename Number>
void WriteNumber(Number number, std::string& out)
{
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr); // 24 always suffice
}

// Commas go only between entries, so an empty object or array is written as "{}" or "[]". Members
// come in the order object_t iterates them.
void WriteValue(const Value& value, std::string& out)
{
    switch (value.type()) {
    case Value::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& member : value.get_ref<const Value::object_t&>()) {
            if (!first) {
                out += ',';
            }
            first = false;
            AppendQuoted(member.first, out);
            out += ':';
            WriteValue(member.second, out);
        }
        out += '}';
        break;
    }
    case Value::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& element : value.get_ref<const Value::array_t&>()) {
            if (!first) {
                out += ',';
            }
            first = false;
            WriteValue(element, out);
        }
        out += ']';
        break;
    }
    case Value::value_t::string:
        AppendQuoted(value.get_ref<const std::string&>(), out);
        break;
    case Value::value_t::number_integer:
        WriteNumber(value.get<Value::number_integer_t>(), out);
        break;
    case Value::value_t::number_unsigned:
        WriteNumber(value.get<Value::number_unsigned_t>(), out);
        break;
    case Value::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    default:
        out += value.dump(); // floats and null never hold text
        break;
    }
}

} // namespace

void AppendQuoted(std::string_view text, std::string& out)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    // Runs of bytes that need no escape are copied at once.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        // Flushes the run since the previous escaped byte before writing this byte's escape.
        // runStart then points just past it.
        out.append(text.substr(runStart, i - runStart));
        runStart = i + 1;
        if (const char* escaped = Escape(byte)) {
            out += escaped;
        } else {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    // Copies the tail after the last escaped byte, or the whole text when nothing needed escaping.
    out.append(text.substr(runStart));
    out += '"';
}

std::string Write(const Value& value)
{
    std::string out;
    // A scalar or null at the top yields an empty string, not a JSON text.
    if (!value.is_object() && !value.is_array()) {
        return out;
    }
    // Only avoids early reallocations; longer output still grows the string.
    out.reserve(1024);
    WriteValue(value, out);
    return out;
}

} // namespace JsonUtil
