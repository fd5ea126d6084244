// Parsing and compact writing of whole JSON texts.
#include "WebServer/Common/JsonUtil.h"

#include <stdexcept>

namespace JsonUtil {

namespace {

void WriteString(const std::string& text, std::string& out)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            } else {
                out += c; // bytes above 0x7f pass unchanged, whatever code page they belong to
            }
        }
    }
    out += '"';
}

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
            WriteString(member.first, out);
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
        WriteString(value.get_ref<const std::string&>(), out);
        break;
    default:
        out += value.dump(); // numbers, bools and null never hold text
        break;
    }
}

} // namespace

Value Parse(std::string_view text)
{
    const Value::parser_callback_t limitDepth = [](int depth, Value::parse_event_t event, Value&) {
        if ((event == Value::parse_event_t::object_start || event == Value::parse_event_t::array_start) &&
            depth >= kMaxParseDepth) {
            throw std::invalid_argument("JSON text nested too deeply");
        }
        return true;
    };
    try {
        return Value::parse(text.begin(), text.end(), limitDepth);
    } catch (const Value::exception& e) {
        throw std::invalid_argument(e.what());
    }
}

std::string Write(const Value& value)
{
    std::string out;
    if (!value.is_object() && !value.is_array()) {
        return out;
    }
    out.reserve(1024);
    WriteValue(value, out);
    return out;
}

} // namespace JsonUtil
