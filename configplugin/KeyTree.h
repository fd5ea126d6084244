// The in-memory form of one configuration file: a tree of named keys, each with an optional
// integer or text value, and its XML reading and writing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TealConfig {

// What a key holds besides its children.
enum class ValueKind
{
    None,
    Int,
    Text
};

struct KeyNode
{
    std::string name;
    ValueKind kind = ValueKind::None;
    int32_t intValue = 0;
    std::string textValue;
    bool readOnly = false;
    std::vector<KeyNode> children;

    // First child of that name (siblings may share a name; lookups take the first).
    KeyNode* FindChild(std::string_view childName);
    const KeyNode* FindChild(std::string_view childName) const;
};

// Raised when a file cannot be understood; the text names the file and the fault.
struct TreeError
{
    std::string text;
};

// Splits "a/b/c" into its names; nullopt when the path is empty or has an empty name.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path);

// The key the names lead to below (and including) top, whose name must be names[0]; null when absent.
const KeyNode* FindKey(const KeyNode& top, const std::vector<std::string>& names);
KeyNode* FindKey(KeyNode& top, const std::vector<std::string>& names);

// Like FindKey, but creates every missing key on the way as a key without value.
KeyNode& MakeKey(std::optional<KeyNode>& top, const std::vector<std::string>& names);

// Whether a text can be stored in the XML file (valid UTF-8 without control characters XML forbids).
bool IsStorableText(std::string_view text);

// Parses the content of a file whose top key is topName; nullopt when the file holds no such key.
// Throws TreeError when the text is not well-formed or a value does not match its type.
std::optional<KeyNode> ParseKeyFile(const std::string& content, const std::string& topName,
                                    const std::string& fileName);

// The XML text of a file holding top (or no key at all).
std::string FormatKeyFile(const std::optional<KeyNode>& top);

} // namespace TealConfig
