// A configuration key: a scope (Personal, Shared, Volatile) and a slash-separated path, plus the
// default a read carries to the plug-in. Printed as "Personal:<path>" etc. in every message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace TealConfig {

class ConfigKey
{
public:
    enum Scope
    {
        Personal = 0,
        Shared = 1,
        Volatile = 2
    };

    // Value types of the default a key carries (the same numbers as the plug-in's records).
    enum ValueType
    {
        NoValue = 0,
        IntValue = 1,
        TextValue = 2
    };

    // A root key. Throws TEAL::Exception "Non-existing scope: %i" for a scope other than 0, 1, 2.
    // The copy flag is kept for callers written against literal paths; the path is always copied.
    ConfigKey(int scope, const std::string& path, bool copy = true);
    // A child key: the parent's scope, path = parent path + "/" + name.
    ConfigKey(const ConfigKey& parent, const std::string& name);
    // Copies scope, path and text value; the integer value and the value type are not copied.
    ConfigKey(const ConfigKey& other);
    ConfigKey& operator=(const ConfigKey& other);
    ~ConfigKey() = default;

    // Equal when the paths are equal; the scope is not compared.
    bool operator==(const ConfigKey& other) const { return path_ == other.path_; }

    // The text after the last '/', or the whole path.
    std::string GetName() const;
    std::string GetPath() const { return path_; }
    const std::string& Path() const { return path_; }
    Scope GetScope() const { return scope_; }
    bool IsPersonal() const { return scope_ == Personal; }
    // Nothing in the program calls it yet.
    bool IsShared() const { return scope_ == Shared; }
    bool IsVolatile() const { return scope_ == Volatile; }
    // "Personal:", "Shared:", "Volatile:" or "Unknown:" followed by the path.
    std::string ToString() const;

    // The value fields. Before a read they carry the caller's default to the plug-in; in a key
    // handed out by an iterator they hold the child's own value (siblings of one name can only be
    // told apart so: a read by path always finds the first of them).
    void SetIntValue(int32_t value);             // also sets the value type to IntValue
    void SetTextValue(const std::string& value); // also sets the value type to TextValue
    void SetValue(ValueType type, int32_t intValue, std::optional<std::string> text);
    int32_t GetIntValue() const { return intValue_; }
    const std::optional<std::string>& GetTextValue() const { return textValue_; }
    ValueType GetValueType() const { return valueType_; }

private:
    Scope scope_;
    std::string path_;
    int32_t intValue_ = 0;
    std::optional<std::string> textValue_;
    ValueType valueType_ = NoValue;
};

} // namespace TealConfig
