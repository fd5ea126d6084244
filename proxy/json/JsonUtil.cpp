// The member helpers: appending members, reading arguments by one rule, defaults and text
// conversion.
#include "proxy/json/JsonUtil.h"

#include "base/log/ProgramLog.h"
#include "base/text/CodePage.h"
#include "base/text/TextDecoding.h"
#include "proxy/json/ProxyError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

using TealProxy::Base64Decode;
using TextConversion::Utf8ToCodePage;

namespace JsonUtil {

namespace {

// IsBinaryMessageValue looks for both markers anywhere in a string, in either order.
constexpr std::string_view kBinaryBegin = "-----BEGIN TEAL BINARY MESSAGE-----";
constexpr std::string_view kBinaryEnd = "-----END TEAL BINARY MESSAGE-----";

// Appends a member even when the name is already present (ordered_map::emplace would refuse).
Value& Append(Value& parent, const char* name, Value child)
{
    // A null parent becomes an object when a name is given and an array when the name is null; an
    // array parent ignores the name.
    if (parent.is_null()) {
        parent = name != nullptr ? Value::object() : Value::array();
    }
    if (parent.is_array()) {
        parent.push_back(std::move(child));
        return parent.back();
    }
    if (!parent.is_object()) {
        throw std::invalid_argument("JSON member added to a value that is neither an object nor an array");
    }
    auto& members = parent.get_ref<Value::object_t&>();
    // Growth doubles the capacity, with at least 8 places, so appending stays linear in the number
    // of members.
    if (members.size() == members.capacity()) {
        // The members are pairs with a constant name, which std::vector copies when it grows:
        // that would copy every value below them, a whole tree for a reply that gains members
        // after its tree. Growing here moves the values and copies only the names.
        Value::object_t::Container grown;
        grown.reserve(std::max<std::size_t>(8, members.size() * 2));
        for (auto& member : members) {
            grown.emplace_back(member.first, std::move(member.second));
        }
        // Assigned through the underlying vector, since the ordered object's own operations would
        // check names for duplicates.
        members.Container::operator=(std::move(grown));
    }
    members.Container::emplace_back(name != nullptr ? name : "", std::move(child));
    // The reference stays valid only until this parent's members grow again, since growing moves
    // them.
    return members.back().second;
}

// A linear scan that answers the first member of that name, so a name appended twice is found as
// written first; a non-object has no members.
const Value* FindFirst(const Value& object, const std::string& name)
{
    if (!object.is_object()) {
        return nullptr;
    }
    for (const auto& member : object.get_ref<const Value::object_t&>()) {
        if (member.first == name) {
            return &member.second;
        }
    }
    return nullptr;
}

[[noreturn]] void ThrowNotFound(const std::string& name, const char* file, int line,
                                std::string_view parentName)
{
    // With name id and parent message the log names 'id' in message and the source place, while
    // the thrown argument name is message.id.
    std::string text = "Unable to find '" + name + "' in parent: ";
    text += parentName;
    text += "(@" + std::string(file != nullptr ? file : "") + ":" + std::to_string(line) + ")";
    ProgramLog::Log(text);
    ThrowBadArgument(parentName.empty() ? name : std::string(parentName) + "." + name);
}

int ClampToInt(long double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= static_cast<long double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (v <= static_cast<long double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    // 3.9 gives 3 and -3.9 gives -3; 1e20 gives INT_MAX and NaN gives 0.
    return static_cast<int>(v); // truncates towards zero
}

// A JSON number as an int; nothing for any other kind.
std::optional<int> NumberToInt(const Value& v)
{
    switch (v.type()) {
    case Value::value_t::number_integer:
        return ClampToInt(static_cast<long double>(v.get<std::int64_t>()));
    case Value::value_t::number_unsigned:
        return ClampToInt(static_cast<long double>(v.get<std::uint64_t>()));
    case Value::value_t::number_float:
        return ClampToInt(static_cast<long double>(v.get<double>()));
    default:
        // Booleans, strings, null and containers are no numbers, so a string "5" is refused rather
        // than read.
        return std::nullopt;
    }
}

int IntArgument(const Value& v, const std::string& name)
{
    const std::optional<int> number = NumberToInt(v);
    if (!number) {
        ThrowBadArgument(name);
    }
    return *number;
}

bool BoolArgument(const Value& v, const std::string& name)
{
    if (!v.is_boolean()) {
        ThrowBadArgument(name);
    }
    return v.get<bool>();
}

std::string TextForm(const Value& v)
{
    switch (v.type()) {
    case Value::value_t::string:
        return v.get_ref<const std::string&>();
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float:
    case Value::value_t::boolean:
        // Through the library's dump, so true gives "true" and 1.5 gives "1.5".
        return v.dump();
    default:
        return {}; // null, and containers, which have no text of their own
    }
}

} // namespace

Value& AddNode(Value& parent, const char* name, NodeKind kind)
{
    switch (kind) {
    case NodeKind::Object:
        return Append(parent, name, Value::object());
    case NodeKind::Array:
        return Append(parent, name, Value::array());
    case NodeKind::String:
        break;
    }
    // A String node starts as an empty text that the caller can then assign.
    return Append(parent, name, Value(std::string()));
}

void SetString(Value& object, const std::string& name, const std::string& value)
{
    // A name already present gets a second member; readers through FindFirst still see the first.
    Append(object, name.c_str(), Value(value));
}

void SetCString(Value& object, const char* name, const char* value)
{
    Append(object, name != nullptr ? name : "", Value(std::string(value != nullptr ? value : "")));
}

void SetInt(Value& object, const char* name, int value)
{
    Append(object, name != nullptr ? name : "", Value(value));
}

void SetBool(Value& object, const char* name, bool value)
{
    Append(object, name != nullptr ? name : "", Value(value));
}

Value& GetMember(Value& object, const std::string& name, const char* file, int line,
                 std::string_view parentName)
{
    if (const Value* found = FindFirst(object, name)) {
        // The cast only removes the const that FindFirst added, since object itself is not const.
        return const_cast<Value&>(*found);
    }
    ThrowNotFound(name, file, line, parentName);
}

const Value& GetMemberConst(const Value& object, const std::string& name, const char* file, int line,
                            std::string_view parentName)
{
    if (const Value* found = FindFirst(object, name)) {
        return *found;
    }
    ThrowNotFound(name, file, line, parentName);
}

std::string RequiredString(const Value& object, const std::string& name, const char* file, int line)
{
    // A null member reads as an empty text; a number or a boolean is refused by TextArgument.
    return TextArgument(GetMemberConst(object, name, file, line), name);
}

int RequiredInt(const Value& object, const std::string& name, const char* file, int line)
{
    return IntArgument(GetMemberConst(object, name, file, line), name);
}

bool RequiredBool(const Value& object, const std::string& name, const char* file, int line)
{
    return BoolArgument(GetMemberConst(object, name, file, line), name);
}

const Value& RequiredArray(const Value& object, const std::string& name, const char* file, int line)
{
    const Value& value = GetMemberConst(object, name, file, line);
    if (!value.is_array()) {
        ThrowBadArgument(name);
    }
    return value;
}

const Value& RequiredObjectArray(const Value& object, const std::string& name, const char* file, int line)
{
    const Value& value = RequiredArray(object, name, file, line);
    for (const Value& element : value) {
        if (!element.is_object()) {
            // A single non-object element refuses the whole array; an empty array passes.
            ThrowBadArgument(name);
        }
    }
    return value;
}

bool HasMember(const Value& object, const std::string& name)
{
    return FindFirst(object, name) != nullptr;
}

bool GetBool(const Value& object, const std::string& name, bool defaultValue)
{
    const Value* found = FindFirst(object, name);
    // A null member counts as absent and gives the default; any other kind but a boolean is
    // refused.
    return found != nullptr && !found->is_null() ? BoolArgument(*found, name) : defaultValue;
}

int GetInt(const Value& object, const std::string& name, int defaultValue)
{
    const Value* found = FindFirst(object, name);
    return found != nullptr && !found->is_null() ? IntArgument(*found, name) : defaultValue;
}

std::string GetString(const Value& object, const std::string& name, const std::string& defaultValue)
{
    const Value* found = FindFirst(object, name);
    // Unlike GetBool and GetInt, a null member does not give the default: TextArgument turns it
    // into an empty text.
    return found != nullptr ? TextArgument(*found, name) : defaultValue;
}

std::string TextArgument(const Value& value, std::string_view name)
{
    // Only a string or null passes; numbers and booleans are refused here although AsString could
    // write them.
    RequireText(value, name);
    if (value.is_string()) {
        // Checked as it came: the conversion to the code page ends the text at its first NUL.
        RequireTextCharacters(value.get_ref<const std::string&>(), name);
    }
    // Null gives an empty text, a string its code-page form with line ends normalised.
    return AsString(value);
}

void RequireTextCharacters(std::string_view utf8, std::string_view name)
{
    const std::optional<TextConversion::RefusedCharacter> refused =
        TextConversion::FindRefusedCharacter(utf8);
    if (!refused) {
        return;
    }
    // The refused character's line, column and description come from FindRefusedCharacter and go
    // into the error text.
    ThrowBadCharacter(name, refused->line, refused->column, refused->what);
}

void ThrowBadCharacter(std::string_view name, int line, std::size_t column, std::string_view what)
{
    std::string where = line > 1 ? "line " + std::to_string(line) + ", " : std::string();
    where += "character " + std::to_string(column);
    TealProxy::ThrowProxyError(TealProxy::ErrorCode::kBadArgument,
                               std::string(name) + ", " + where + ": " + std::string(what),
                               std::string(name));
}

void RequireText(const Value& value, std::string_view name)
{
    // Null is accepted as an absent text, which AsString turns into an empty one.
    if (!value.is_string() && !value.is_null()) {
        ThrowBadArgument(name);
    }
}

void ThrowBadArgument(std::string_view name)
{
    TealProxy::ThrowProxyError(TealProxy::ErrorCode::kBadArgument, std::string(name));
}

void ThrowBadArgument(std::string_view name, std::string_view why)
{
    TealProxy::ThrowProxyError(TealProxy::ErrorCode::kBadArgument,
                               std::string(name) + ": " + std::string(why), std::string(name));
}

std::string AsString(const Value& value)
{
    if (value.is_null()) {
        return {};
    }
    // The UTF-8 text is converted to the code page before line ends are normalised; numbers and
    // booleans keep their JSON spelling.
    return TextConversion::NormaliseLineEnds(Utf8ToCodePage(TextForm(value)));
}

std::string AsStringUnchecked(const Value& value)
{
    // Keeps the UTF-8 bytes as they came, without the code-page conversion AsString makes.
    return TextConversion::NormaliseLineEnds(TextForm(value));
}

bool IsBinaryMessageValue(const Value& value)
{
    if (!value.is_string()) {
        return false;
    }
    const auto& text = value.get_ref<const std::string&>();
    return text.find(kBinaryBegin) != std::string::npos && text.find(kBinaryEnd) != std::string::npos;
}

std::string AsBase64Decoded(const Value& value)
{
    // A non-string gives an empty text; a string is handed whole to Base64Decode, markers
    // included.
    return value.is_string() ? Base64Decode(value.get_ref<const std::string&>()) : std::string();
}

} // namespace JsonUtil
