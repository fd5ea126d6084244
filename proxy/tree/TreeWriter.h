// Where the browser's tree is written, one list at a time (the message, the names, the ghosts):
// into a JSON value, as the edits gather their replies, or straight into a reply's text, which
// spares a whole message the JSON value many times the size of its text.
//
// Writes come strictly nested: the container opened last is closed first, and a container gains
// nothing while one of its children is open. Both writers give the same text for the same writes
// (JsonUtil::Write of the value equals the text).
#pragma once

#include "WebServer/Common/JsonUtil.h"

#include <string>
#include <string_view>
#include <vector>

namespace TealProxy {

class TreeWriter
{
public:
    virtual ~TreeWriter() = default;

    // A new object as the next element of the innermost open array.
    virtual void OpenObject() = 0;
    // A new array as the next member of the innermost open object.
    virtual void OpenArray(std::string_view name) = 0;
    // Closes the innermost open object or array.
    virtual void Close() = 0;
    // Members of the innermost open object, in the order written.
    virtual void String(std::string_view name, std::string_view value) = 0;
    virtual void Int(std::string_view name, int value) = 0;
    virtual void Bool(std::string_view name, bool value) = 0;
};

// Appends to an array of a JSON value, which must stay in place while the writer is in use.
class ValueTreeWriter final : public TreeWriter
{
public:
    explicit ValueTreeWriter(JsonUtil::Value& array) : open_{&array} {}

    void OpenObject() override;
    void OpenArray(std::string_view name) override;
    void Close() override;
    void String(std::string_view name, std::string_view value) override;
    void Int(std::string_view name, int value) override;
    void Bool(std::string_view name, bool value) override;

private:
    // The open containers, outermost first; each stays in place, as its parent gains nothing
    // while it is open.
    std::vector<JsonUtil::Value*> open_;
};

// Appends the elements of an array whose "[" out already ends with; the caller writes its "]".
// Strings are written as JsonUtil::Write writes them: bytes as they are, only '"', '\\' and
// control characters escaped.
class TextTreeWriter final : public TreeWriter
{
public:
    explicit TextTreeWriter(std::string& out) : out_(out) {}

    void OpenObject() override;
    void OpenArray(std::string_view name) override;
    void Close() override;
    void String(std::string_view name, std::string_view value) override;
    void Int(std::string_view name, int value) override;
    void Bool(std::string_view name, bool value) override;

private:
    // A comma unless the innermost container is still empty.
    void Separate();
    void Name(std::string_view name);

    std::string& out_;
    std::vector<char> closers_;
    bool empty_ = true;
};

} // namespace TealProxy
