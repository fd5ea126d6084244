// Writes the read-mode JSON straight into the answer's text: the read mode of a large message is
// several times the size of the message, and a JSON value of it would be many times more. The text
// is what JsonUtil::Write gives for a value built with the same calls in the same order.
//
// Writes come strictly nested: the container opened last is closed first. A name is given for a
// member of an object and left out (null) for an element of an array or the text's outermost value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace TealProxy::ReadMode {

class JsonTextWriter
{
public:
    // Appends to out, which must outlive the writer.
    explicit JsonTextWriter(std::string& out) : out_(out) {}

    void OpenObject(const char* name = nullptr);
    void OpenArray(const char* name = nullptr);
    // Closes the innermost open object or array.
    void Close();

    // The text as it is.
    void String(const char* name, std::string_view text);
    // The text as an HTML fragment (escapeHtml).
    void Html(const char* name, std::string_view text);
    void Int(const char* name, int value);
    void Bool(const char* name, bool value);
    void Double(const char* name, double value);

private:
    // The comma unless the innermost container is still empty, then the name when there is one.
    void Next(const char* name);

    std::string& out_;
    std::string html_; // the escaped text of Html, kept for its buffer
    std::vector<char> closers_;
    bool empty_ = true;
};

} // namespace TealProxy::ReadMode
