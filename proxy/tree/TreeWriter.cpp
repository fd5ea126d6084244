// The two tree writers.
#include "proxy/tree/TreeWriter.h"

#include <charconv>

namespace TealProxy {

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
    JsonUtil::AppendQuoted(name, out_);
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
    JsonUtil::AppendQuoted(value, out_);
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
