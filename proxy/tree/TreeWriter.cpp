// The two tree writers.
#include "proxy/tree/TreeWriter.h"

#include <charconv>

namespace TealProxy {

namespace {

// Bytes that JSON text cannot hold as they are: the control characters, '"' and '\\'. Everything
// else, bytes above 0x7f included, is copied in runs.
bool NeedsEscape(unsigned char byte)
{
    return byte < 0x20 || byte == '"' || byte == '\\';
}

void AppendEscaped(unsigned char byte, std::string& out)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const char* shortForm = nullptr;
    switch (byte) {
    case '"':
        shortForm = "\\\"";
        break;
    case '\\':
        shortForm = "\\\\";
        break;
    case '\b':
        shortForm = "\\b";
        break;
    case '\f':
        shortForm = "\\f";
        break;
    case '\n':
        shortForm = "\\n";
        break;
    case '\r':
        shortForm = "\\r";
        break;
    case '\t':
        shortForm = "\\t";
        break;
    default:
        break;
    }
    if (shortForm != nullptr) {
        out += shortForm;
        return;
    }
    const char unicode[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 15]};
    out.append(unicode, sizeof unicode);
}

void AppendQuoted(std::string_view text, std::string& out)
{
    out += '"';
    const char* run = text.data();
    const char* const end = text.data() + text.size();
    for (const char* at = run; at != end; ++at) {
        if (NeedsEscape(static_cast<unsigned char>(*at))) {
            out.append(run, at);
            AppendEscaped(static_cast<unsigned char>(*at), out);
            run = at + 1;
        }
    }
    out.append(run, end);
    out += '"';
}

} // namespace

void ValueTreeWriter::OpenObject()
{
    open_.push_back(&JsonUtil::AddNode(*open_.back(), nullptr, JsonUtil::NodeKind::Object));
}

void ValueTreeWriter::OpenArray(std::string_view name)
{
    open_.push_back(&JsonUtil::AddNode(*open_.back(), std::string(name).c_str(), JsonUtil::NodeKind::Array));
}

void ValueTreeWriter::Close()
{
    open_.pop_back();
}

void ValueTreeWriter::String(std::string_view name, std::string_view value)
{
    JsonUtil::SetString(*open_.back(), std::string(name), std::string(value));
}

void ValueTreeWriter::Int(std::string_view name, int value)
{
    JsonUtil::SetInt(*open_.back(), std::string(name).c_str(), value);
}

void ValueTreeWriter::Bool(std::string_view name, bool value)
{
    JsonUtil::SetBool(*open_.back(), std::string(name).c_str(), value);
}

void TextTreeWriter::Separate()
{
    if (!empty_) {
        out_ += ',';
    }
    empty_ = false;
}

void TextTreeWriter::Name(std::string_view name)
{
    Separate();
    AppendQuoted(name, out_);
    out_ += ':';
}

void TextTreeWriter::OpenObject()
{
    Separate();
    out_ += '{';
    closers_.push_back('}');
    empty_ = true;
}

void TextTreeWriter::OpenArray(std::string_view name)
{
    Name(name);
    out_ += '[';
    closers_.push_back(']');
    empty_ = true;
}

void TextTreeWriter::Close()
{
    out_ += closers_.back();
    closers_.pop_back();
    empty_ = false;
}

void TextTreeWriter::String(std::string_view name, std::string_view value)
{
    Name(name);
    AppendQuoted(value, out_);
}

void TextTreeWriter::Int(std::string_view name, int value)
{
    Name(name);
    char digits[16];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr); // 11 always suffice
}

void TextTreeWriter::Bool(std::string_view name, bool value)
{
    Name(name);
    out_ += value ? "true" : "false";
}

} // namespace TealProxy
