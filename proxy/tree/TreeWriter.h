// Where the browser's tree is written, one list at a time (the message, the names, the ghosts):
// into a JSON value, as the edits gather their replies, or straight into a reply's text, which
// spares a whole message the JSON value many times the size of its text.
//
// Writes come strictly nested: the container opened last is closed first, and a container gains
// nothing while one of its children is open. Both writers give the same text for the same writes
// (JsonUtil::Write of the value equals the text).
#pragma once

#include "proxy/json/JsonQuoting.h"
#include "proxy/json/JsonUtil.h"
#include "base/mtf/MtfNode.h"

#include <algorithm>
#include <charconv>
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
    // The same for an element of the tree, with the members every element starts with: its type
    // "t" and its set number "pn".
    virtual void OpenElement(std::string_view type, int setNumber) = 0;
    // A new array as the next member of the innermost open object.
    virtual void OpenArray(std::string_view name) = 0;
    // Closes the innermost open object or array.
    virtual void Close() = 0;
    // Members of the innermost open object, in the order written.
    virtual void String(std::string_view name, std::string_view value) = 0;
    virtual void Int(std::string_view name, int value) = 0;
    virtual void Bool(std::string_view name, bool value) = 0;
    // The member "id": the node's element id (Forms::Engine::NodeIdText).
    virtual void Id(const Forms::Engine::MtfNode* node) = 0;
};

// Appends to an array of a JSON value, which must stay in place while the writer is in use.
class ValueTreeWriter final : public TreeWriter
{
public:
    explicit ValueTreeWriter(JsonUtil::Value& array) : open_{&array} {}

    void OpenObject() override;
    void OpenElement(std::string_view type, int setNumber) override;
    void OpenArray(std::string_view name) override;
    void Close() override;
    void String(std::string_view name, std::string_view value) override;
    void Int(std::string_view name, int value) override;
    void Bool(std::string_view name, bool value) override;
    void Id(const Forms::Engine::MtfNode* node) override;

private:
    // The open containers, outermost first; each stays in place, as its parent gains nothing
    // while it is open.
    std::vector<JsonUtil::Value*> open_;
};

// Appends the elements of an array whose "[" out already ends with; the caller writes its "]"
// once the writer is finished. Strings are written as JsonUtil::Write writes them: bytes as they
// are, only '"', '\\' and control characters escaped.
//
// A whole message's tree is hundreds of thousands of short members: each is written through a
// cursor into room kept at the end of out, with one check for room per member instead of one per
// character. The room is added a step at a time (zeroed by the string just before it is written,
// while still in the cache) and cut off again when the writer finishes.
class TextTreeWriter final : public TreeWriter
{
public:
    explicit TextTreeWriter(std::string& out) : out_(out), used_(out.size()) {}
    ~TextTreeWriter() override { Finish(); }
    TextTreeWriter(const TextTreeWriter&) = delete;
    TextTreeWriter& operator=(const TextTreeWriter&) = delete;

    void OpenObject() override;
    void OpenElement(std::string_view type, int setNumber) override;
    void OpenArray(std::string_view name) override;
    void Close() override;
    void String(std::string_view name, std::string_view value) override;
    void Int(std::string_view name, int value) override;
    void Bool(std::string_view name, bool value) override;
    void Id(const Forms::Engine::MtfNode* node) override;

    // Leaves out holding exactly what was written; out may be written to again only after this.
    void Finish() { out_.resize(used_); }

private:
    // The cursor, with room for at least bytes more behind it.
    char* Room(std::size_t bytes)
    {
        if (out_.size() - used_ < bytes) {
            Grow(bytes);
        }
        return out_.data() + used_;
    }
    void Grow(std::size_t bytes);
    void Advance(const char* end) { used_ = static_cast<std::size_t>(end - out_.data()); }
    // A comma unless the innermost container is still empty.
    char* Separate(char* at)
    {
        if (!empty_) {
            *at++ = ',';
        }
        empty_ = false;
        return at;
    }
    // The member's name and its colon, after a comma where one is due: at most NameBound bytes.
    char* Name(std::string_view name, char* at)
    {
        at = JsonUtil::WriteQuoted(name, Separate(at));
        *at++ = ':';
        return at;
    }
    static std::size_t NameBound(std::string_view name) { return JsonUtil::QuotedSizeBound(name.size()) + 2; }
    // The longest decimal int: a sign and ten digits.
    static constexpr std::size_t kIntBound = 11;

    std::string& out_;
    // The length of what was written; out_ may be longer by the room not written yet.
    std::size_t used_;
    std::vector<char> closers_;
    bool empty_ = true;
};

// The members are defined here so that a caller holding the text writer itself (not through the
// interface) has them inline: a whole message's tree is hundreds of thousands of them.

inline void TextTreeWriter::OpenObject()
{
    char* at = Separate(Room(2));
    *at++ = '{';
    Advance(at);
    closers_.push_back('}');
    empty_ = true;
}

inline void TextTreeWriter::OpenElement(std::string_view type, int setNumber)
{
    // What OpenObject, String("t", type) and Int("pn", setNumber) write, with the syntax and
    // names of the two members written as they are: every element of a whole tree starts so.
    constexpr std::string_view kType = "{\"t\":";
    constexpr std::string_view kSetNumber = ",\"pn\":";
    char* at = Separate(
        Room(1 + kType.size() + JsonUtil::QuotedSizeBound(type.size()) + kSetNumber.size() + kIntBound));
    at = std::copy(kType.begin(), kType.end(), at);
    at = JsonUtil::WriteQuoted(type, at);
    at = std::copy(kSetNumber.begin(), kSetNumber.end(), at);
    Advance(std::to_chars(at, at + kIntBound, setNumber).ptr);
    closers_.push_back('}');
    empty_ = false;
}

inline void TextTreeWriter::OpenArray(std::string_view name)
{
    char* at = Name(name, Room(NameBound(name) + 1));
    *at++ = '[';
    Advance(at);
    closers_.push_back(']');
    empty_ = true;
}

inline void TextTreeWriter::Close()
{
    char* at = Room(1);
    *at++ = closers_.back();
    Advance(at);
    closers_.pop_back();
    empty_ = false;
}

inline void TextTreeWriter::String(std::string_view name, std::string_view value)
{
    char* at = Name(name, Room(NameBound(name) + JsonUtil::QuotedSizeBound(value.size())));
    Advance(JsonUtil::WriteQuoted(value, at));
}

inline void TextTreeWriter::Int(std::string_view name, int value)
{
    char* at = Name(name, Room(NameBound(name) + kIntBound));
    Advance(std::to_chars(at, at + kIntBound, value).ptr);
}

inline void TextTreeWriter::Bool(std::string_view name, bool value)
{
    const std::string_view text = value ? "true" : "false";
    char* at = Name(name, Room(NameBound(name) + text.size()));
    Advance(std::copy(text.begin(), text.end(), at));
}

inline void TextTreeWriter::Id(const Forms::Engine::MtfNode* node)
{
    // An id needs no escapes: it is written straight between its quotes.
    constexpr std::string_view kName = "id";
    char* at = Name(kName, Room(NameBound(kName) + Forms::Engine::kNodeIdBound + 2));
    *at++ = '"';
    at = Forms::Engine::WriteNodeId(node, at);
    *at++ = '"';
    Advance(at);
}

} // namespace TealProxy
