// Where the browser's tree is written, one list at a time (the message, the names, the ghosts):
// into a JSON value, as the edits gather their replies, or straight into a reply's text, which
// spares a whole message the JSON value many times the size of its text.
//
// Writes come strictly nested: the container opened last is closed first, and a container gains
// nothing while one of its children is open. Both writers give the same text for the same writes
// (JsonUtil::Write of the value equals the text).
#pragma once

#include "base/mtf/MtfNode.h"
#include "proxy/json/JsonQuoting.h"
#include "proxy/json/JsonUtil.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace TealProxy {

// A name written as a literal in the program (it must need no escapes, or the program does not
// build) with the JSON text around it, kept as one block of kSize bytes that the text writer copies
// whole and then moves its cursor by Size(): a whole tree writes hundreds of thousands of them, and
// one copy of a block costs less than quoting a name byte by byte.
class NameBlock
{
public:
    static constexpr std::size_t kSize = 32;

    std::string_view Name() const { return name_; }
    const char* Block() const { return block_.data(); }
    std::size_t Size() const { return size_; }

protected:
    consteval NameBlock(std::string_view name, std::string_view before, std::string_view after) : name_(name)
    {
        if (before.size() + name.size() + after.size() > kSize) {
            throw "the name is too long for its block";
        }
        for (const char c : name) {
            if (JsonUtil::kNeedsEscape[static_cast<unsigned char>(c)]) {
                throw "the name needs escapes";
            }
        }
        for (const std::string_view part : {before, name, after}) {
            for (const char c : part) {
                block_[size_++] = c;
            }
        }
    }

private:
    std::string_view name_;
    std::array<char, kSize> block_{};
    std::size_t size_ = 0;
};

// A member's name: its block is "name":
class MemberName final : public NameBlock
{
public:
    explicit consteval MemberName(const char* name) : NameBlock(name, "\"", "\":") {}
};

// An element's type: its block opens the element, {"t":"type","pn": (see TreeWriter::OpenElement).
class ElementType final : public NameBlock
{
public:
    explicit consteval ElementType(const char* type) : NameBlock(type, "{\"t\":\"", "\",\"pn\":") {}
};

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

    // The same with names given as blocks; the text writer has its own, faster ones.
    void OpenElement(const ElementType& type, int setNumber) { OpenElement(type.Name(), setNumber); }
    void OpenArray(const MemberName& name) { OpenArray(name.Name()); }
    void String(const MemberName& name, std::string_view value) { String(name.Name(), value); }
    void Int(const MemberName& name, int value) { Int(name.Name(), value); }
    void Bool(const MemberName& name, bool value) { Bool(name.Name(), value); }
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
    explicit TextTreeWriter(std::string& out) : out_(out), cursor_(out.data() + out.size()), end_(cursor_) {}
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

    // The same with names given as blocks: the same text, written faster.
    void OpenElement(const ElementType& type, int setNumber);
    void OpenArray(const MemberName& name);
    void String(const MemberName& name, std::string_view value);
    void Int(const MemberName& name, int value);
    void Bool(const MemberName& name, bool value);

    // Leaves out holding exactly what was written; out may be written to again only after this,
    // and the writer writes nothing more.
    void Finish()
    {
        if (cursor_ != nullptr) {
            out_.resize(Used());
            cursor_ = end_ = nullptr;
        }
    }

private:
    // The cursor, with room for at least bytes more behind it.
    char* Room(std::size_t bytes)
    {
        if (static_cast<std::size_t>(end_ - cursor_) < bytes) {
            Grow(bytes);
        }
        return cursor_;
    }
    void Grow(std::size_t bytes);
    void Advance(char* end) { cursor_ = end; }
    std::size_t Used() const { return static_cast<std::size_t>(cursor_ - out_.data()); }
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
    // The same for a name's block, which is copied whole: at most kBlockBound bytes are written.
    char* Name(const NameBlock& name, char* at)
    {
        at = Separate(at);
        std::memcpy(at, name.Block(), NameBlock::kSize);
        return at + name.Size();
    }
    static constexpr std::size_t kBlockBound = 1 + NameBlock::kSize;
    // The longest decimal int: a sign and ten digits.
    static constexpr std::size_t kIntBound = 11;
    // Writes value at at, which has room for kIntBound bytes. The numbers of nearly every member
    // (set, field and component numbers) are below a thousand and are written digit by digit;
    // the rest go through std::to_chars.
    static char* WriteInt(char* at, int value)
    {
        if (value < 0 || value >= 1000) {
            return std::to_chars(at, at + kIntBound, value).ptr;
        }
        const auto digit = [](int d) { return static_cast<char>('0' + d); };
        if (value >= 100) {
            *at++ = digit(value / 100);
        }
        if (value >= 10) {
            *at++ = digit(value / 10 % 10);
        }
        *at++ = digit(value % 10);
        return at;
    }

    std::string& out_;
    // The end of what was written, and of the room in out_ after it: kept as pointers so that a
    // member costs no look-up of the text's length and place.
    char* cursor_;
    char* end_;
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
    Advance(WriteInt(at, setNumber));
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
    Advance(WriteInt(at, value));
}

inline void TextTreeWriter::Bool(std::string_view name, bool value)
{
    const std::string_view text = value ? "true" : "false";
    char* at = Name(name, Room(NameBound(name) + text.size()));
    Advance(std::copy(text.begin(), text.end(), at));
}

inline void TextTreeWriter::OpenElement(const ElementType& type, int setNumber)
{
    char* at = Name(type, Room(kBlockBound + kIntBound));
    Advance(WriteInt(at, setNumber));
    closers_.push_back('}');
    empty_ = false;
}

inline void TextTreeWriter::OpenArray(const MemberName& name)
{
    char* at = Name(name, Room(kBlockBound + 1));
    *at++ = '[';
    Advance(at);
    closers_.push_back(']');
    empty_ = true;
}

inline void TextTreeWriter::String(const MemberName& name, std::string_view value)
{
    char* at = Name(name, Room(kBlockBound + JsonUtil::QuotedSizeBound(value.size())));
    Advance(JsonUtil::WriteQuoted(value, at));
}

inline void TextTreeWriter::Int(const MemberName& name, int value)
{
    char* at = Name(name, Room(kBlockBound + kIntBound));
    Advance(WriteInt(at, value));
}

inline void TextTreeWriter::Bool(const MemberName& name, bool value)
{
    const std::string_view text = value ? "true" : "false";
    char* at = Name(name, Room(kBlockBound + text.size()));
    Advance(std::copy(text.begin(), text.end(), at));
}

inline void TextTreeWriter::Id(const Forms::Engine::MtfNode* node)
{
    // An id needs no escapes: it is written straight between its quotes.
    static constexpr MemberName kName("id");
    char* at = Name(kName, Room(kBlockBound + Forms::Engine::kNodeIdBound + 2));
    *at++ = '"';
    at = Forms::Engine::WriteNodeId(node, at);
    *at++ = '"';
    Advance(at);
}

} // namespace TealProxy
