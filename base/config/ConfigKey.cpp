/*
 * Implements configuration keys. Constructors check the scope, and child keys add "/name" to the
 * parent's path. Copies keep the text default but drop the integer default and the type; each
 * setter sets the value and the type together.
 */
#include "base/config/ConfigKey.h"

#include "base/errors/Exception.h"

#include <boost/format.hpp>

namespace TealConfig {

namespace {

ConfigKey::Scope CheckedScope(int scope)
{
    // Accepts only 0 to 2; for example, 3 throws "Non-existing scope: 3".
    if (scope < ConfigKey::Personal || scope > ConfigKey::Volatile) {
        throw TEAL::Exception(TEAL_CONTEXT("ConfigKey", "$Revision: 1.3 $", 230),
                              (boost::format("Non-existing scope: %i") % scope).str());
    }
    return static_cast<ConfigKey::Scope>(scope);
}

} // namespace

ConfigKey::ConfigKey(int scope, const std::string& path, bool /*copy*/)
    : scope_(CheckedScope(scope)), path_(path)
{
}

// The scope comes from a key already checked. The name is appended as it is, slashes included.
ConfigKey::ConfigKey(const ConfigKey& parent, const std::string& name)
    : scope_(parent.scope_), path_(parent.path_ + "/" + name)
{
}

ConfigKey::ConfigKey(const ConfigKey& other)
    : scope_(other.scope_), path_(other.path_), textValue_(other.textValue_)
{
}

ConfigKey& ConfigKey::operator=(const ConfigKey& other)
{
    if (this != &other) {
        scope_ = other.scope_;
        path_ = other.path_;
        textValue_ = other.textValue_;
        // Like the copy constructor, this leaves no integer default and no value type.
        intValue_ = 0;
        valueType_ = NoValue;
    }
    return *this;
}

std::string ConfigKey::GetName() const
{
    size_t slash = path_.rfind('/');
    // For example, "a/b/c" gives "c", and "a/" gives "".
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string ConfigKey::ToString() const
{
    switch (scope_) {
    case Personal:
        return "Personal:" + path_;
    case Shared:
        return "Shared:" + path_;
    case Volatile:
        return "Volatile:" + path_;
    }
    // Reached only if scope_ held a value outside the enum, which the checked constructor
    // prevents.
    return "Unknown:" + path_;
}

void ConfigKey::SetIntValue(int32_t value)
{
    intValue_ = value;
    valueType_ = IntValue;
}

void ConfigKey::SetTextValue(const std::string& value)
{
    textValue_ = value;
    valueType_ = TextValue;
}

void ConfigKey::SetValue(ValueType type, int32_t intValue, std::optional<std::string> text)
{
    valueType_ = type;
    intValue_ = intValue;
    textValue_ = std::move(text);
}

} // namespace TealConfig
