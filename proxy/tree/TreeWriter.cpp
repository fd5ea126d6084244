// The two tree writers.
#include "proxy/tree/TreeWriter.h"

#include <algorithm>
#include <charconv>

namespace TealProxy {

void ValueTreeWriter::OpenObject()
{
    open_.push_back(&JsonUtil::AddNode(*open_.back(), nullptr, JsonUtil::NodeKind::Object));
}

void ValueTreeWriter::OpenElement(std::string_view type, int setNumber)
{
    OpenObject();
    String("t", type);
    Int("pn", setNumber);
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

void ValueTreeWriter::Id(const Forms::Engine::MtfNode* node)
{
    JsonUtil::SetString(*open_.back(), "id", Forms::Engine::NodeIdText(node));
}

namespace {

// Room is added as much as the text holds already, from 1 KiB (a small reply stays small) to 64 KiB
// at a time: a step is zeroed by the string and then overwritten while it is still in the cache.
constexpr std::size_t kLeastRoomStep = std::size_t{1} << 10;
constexpr std::size_t kRoomStep = std::size_t{64} << 10;

// The longest decimal int: a sign and ten digits.
constexpr std::size_t kIntBound = 11;

} // namespace

void TextTreeWriter::Grow(std::size_t bytes)
{
    out_.resize(used_ + std::max(bytes, std::clamp(used_, kLeastRoomStep, kRoomStep)));
}

void TextTreeWriter::OpenObject()
{
    char* at = Separate(Room(2));
    *at++ = '{';
    Advance(at);
    closers_.push_back('}');
    empty_ = true;
}

void TextTreeWriter::OpenElement(std::string_view type, int setNumber)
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

void TextTreeWriter::OpenArray(std::string_view name)
{
    char* at = Name(name, Room(NameBound(name) + 1));
    *at++ = '[';
    Advance(at);
    closers_.push_back(']');
    empty_ = true;
}

void TextTreeWriter::Close()
{
    char* at = Room(1);
    *at++ = closers_.back();
    Advance(at);
    closers_.pop_back();
    empty_ = false;
}

void TextTreeWriter::String(std::string_view name, std::string_view value)
{
    char* at = Name(name, Room(NameBound(name) + JsonUtil::QuotedSizeBound(value.size())));
    Advance(JsonUtil::WriteQuoted(value, at));
}

void TextTreeWriter::Int(std::string_view name, int value)
{
    char* at = Name(name, Room(NameBound(name) + kIntBound));
    Advance(std::to_chars(at, at + kIntBound, value).ptr);
}

void TextTreeWriter::Bool(std::string_view name, bool value)
{
    const std::string_view text = value ? "true" : "false";
    char* at = Name(name, Room(NameBound(name) + text.size()));
    Advance(std::copy(text.begin(), text.end(), at));
}

void TextTreeWriter::Id(const Forms::Engine::MtfNode* node)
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
