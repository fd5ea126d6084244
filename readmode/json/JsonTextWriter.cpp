/*
 * Appends JSON straight to the caller's string, with no value tree in between. closers_ stacks the
 * bracket that each open container needs. empty_ says whether the innermost container has no
 * member yet, which decides the comma.
 */
#include "readmode/json/JsonTextWriter.h"

#include "proxy/json/JsonUtil.h"
#include "readmode/text/HtmlText.h"

#include <charconv>

namespace TealProxy::ReadMode {

void JsonTextWriter::Next(const char* name)
{
    if (!empty_) {
        out_ += ',';
    }
    // The next member of the same container needs a comma.
    empty_ = false;
    if (name != nullptr) {
        JsonUtil::AppendQuoted(name, out_);
        out_ += ':';
    }
}

void JsonTextWriter::OpenObject(const char* name)
{
    Next(name);
    out_ += '{';
    closers_.push_back('}');
    // A fresh container has no members, so its first member takes no comma.
    empty_ = true;
}

void JsonTextWriter::OpenArray(const char* name)
{
    Next(name);
    out_ += '[';
    closers_.push_back(']');
    empty_ = true;
}

void JsonTextWriter::Close()
{
    out_ += closers_.back();
    closers_.pop_back();
    // The closed container now counts as a member of its parent, so the parent's next member gets
    // a comma.
    empty_ = false;
}

void JsonTextWriter::String(const char* name, std::string_view text)
{
    Next(name);
    JsonUtil::AppendQuoted(text, out_);
}

void JsonTextWriter::Html(const char* name, std::string_view text)
{
    // Reusing html_ keeps its buffer across calls instead of allocating per text.
    html_.clear();
    appendEscapedHtml(text, html_);
    String(name, html_);
}

void JsonTextWriter::Int(const char* name, int value)
{
    Next(name);
    char digits[16];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr); // 11 always suffice
}

void JsonTextWriter::Bool(const char* name, bool value)
{
    Next(name);
    out_ += value ? "true" : "false";
}

void JsonTextWriter::Double(const char* name, double value)
{
    Next(name);
    out_ += JsonUtil::Value(value).dump(); // the number form JsonUtil::Write gives
}

} // namespace TealProxy::ReadMode
