// The two tree writers.
#include "proxy/tree/TreeWriter.h"

#include <algorithm>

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

} // namespace

void TextTreeWriter::Grow(std::size_t bytes)
{
    const std::size_t used = Used();
    out_.resize(used + std::max(bytes, std::clamp(used, kLeastRoomStep, kRoomStep)));
    cursor_ = out_.data() + used;
    end_ = out_.data() + out_.size();
}

} // namespace TealProxy
