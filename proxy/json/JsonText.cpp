// Compact writing of whole JSON texts.
#include "proxy/json/JsonQuoting.h"
#include "proxy/json/JsonTextWriter.h"
#include "proxy/json/JsonUtil.h"

#include <charconv>
#include <stdexcept>

namespace JsonUtil {

namespace {

// Writes the number's decimal digits with std::to_chars, with no locale, padding or exponent; the
// widest 64-bit value takes 20 characters, a sign included.
template <typename Number>
void WriteNumber(Number number, std::string& out)
{
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr); // 24 always suffice
}

// Writes the value compactly by recursion, containers through their elements, so nesting depth is
// call depth; object members come out in their stored order, a repeated name as often as it is
// stored.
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
            // Member names are quoted as they are stored, with no code-page conversion; only
            // control bytes, '"' and '\\' are escaped.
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
        // Through the library's own dump, so these kinds read as Write's callers would see them
        // from the library.
        out += value.dump(); // floats and null never hold text
        break;
    }
}

} // namespace

// For a"b the run "a" is appended, then \" for the quote, then the tail "b" after the loop, giving
// "a\"b" with its quotes.
void AppendQuoted(std::string_view text, std::string& out)
{
    out += '"';
    // Runs of bytes that need no escape are copied at once.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!kNeedsEscape[byte]) {
            continue;
        }
        out.append(text.substr(runStart, i - runStart));
        runStart = i + 1;
        char escaped[kLongestEscape];
        out.append(escaped, WriteEscaped(byte, escaped));
    }
    // The tail after the last escaped byte, or the whole text when nothing needed an escape.
    out.append(text.substr(runStart));
    out += '"';
}

char* WriteEscaped(unsigned char byte, char* out)
{
    static constexpr char kHex[] = "0123456789abcdef";
    char shortForm = 0;
    switch (byte) {
    case '"':
    case '\\':
        shortForm = static_cast<char>(byte);
        break;
    case '\b':
        shortForm = 'b';
        break;
    case '\f':
        shortForm = 'f';
        break;
    case '\n':
        shortForm = 'n';
        break;
    case '\r':
        shortForm = 'r';
        break;
    case '\t':
        shortForm = 't';
        break;
    default:
        break;
    }
    *out++ = '\\';
    if (shortForm != 0) {
        *out++ = shortForm;
        return out;
    }
    *out++ = 'u';
    *out++ = '0';
    *out++ = '0';
    *out++ = kHex[byte >> 4];
    *out++ = kHex[byte & 15];
    return out;
}

std::string Write(const Value& value)
{
    std::string out;
    // Only an object or an array gives a text; a bare scalar or null gives an empty string.
    if (!value.is_object() && !value.is_array()) {
        return out;
    }
    out.reserve(1024);
    WriteValue(value, out);
    return out;
}

ArrayText::ArrayText(std::string& out) : out_(out)
{
    out_ += '[';
}

ArrayText::~ArrayText()
{
    // The closing bracket comes when the object leaves its scope, so every element must be written
    // before then.
    out_ += ']';
}

std::string& ArrayText::Element()
{
    if (!first_) {
        // The comma is written before every member but the first, so no trailing comma is left
        // when the object closes.
        out_ += ',';
    }
    first_ = false;
    return out_;
}

ObjectText::ObjectText(std::string& out) : out_(out)
{
    out_ += '{';
}

ObjectText::~ObjectText()
{
    out_ += '}';
}

std::string& ObjectText::Member(std::string_view name)
{
    if (!first_) {
        out_ += ',';
    }
    first_ = false;
    AppendQuoted(name, out_);
    out_ += ':';
    return out_;
}

void ObjectText::Int(std::string_view name, int value)
{
    WriteNumber(value, Member(name));
}

void ObjectText::String(std::string_view name, std::string_view value)
{
    AppendQuoted(value, Member(name));
}

void ObjectText::Strings(std::string_view name, const std::vector<std::string>& values)
{
    // The array's ']' is written when this function returns, before the next member's comma.
    ArrayText array(Member(name));
    for (const std::string& value : values) {
        AppendQuoted(value, array.Element());
    }
}

void ObjectText::Members(const Value& object)
{
    // object must be an object: any other kind makes get_ref throw before anything is written.
    for (const auto& member : object.get_ref<const Value::object_t&>()) {
        WriteValue(member.second, Member(member.first));
    }
}

} // namespace JsonUtil
