// The configuration store's interface and the iterator over a key's children. The only
// implementation forwards to the configuration plug-in (ConfigImpl.h); code outside the base
// library reaches it through the typed facade (ConfigFacade.h).
#pragma once

#include "base/config/ConfigKey.h"

#include <memory>
#include <optional>
#include <string>

namespace Forms {

class ConfigIterator
{
public:
    virtual ~ConfigIterator() = default;

    // Moves to the next child; false once there is none.
    virtual bool Next() = 0;
    // Whether the current child has children of its own.
    virtual bool HasChildren() = 0;
    // An iterator over the current child's children.
    virtual std::shared_ptr<ConfigIterator> GetChildren() = 0;
    // The current child's key, with its value (valid until the next Next; callers copy it).
    virtual const TealConfig::ConfigKey& GetKey() = 0;
};

class Config
{
public:
    virtual ~Config() = default;

    virtual void SetInt(const TealConfig::ConfigKey& key, int value) = 0;
    virtual void SetBool(const TealConfig::ConfigKey& key, bool value) = 0; // stored as 0 or 1
    virtual void SetString(const TealConfig::ConfigKey& key, const std::string& value) = 0;
    virtual void CreateKey(const TealConfig::ConfigKey& key) = 0; // a key without value
    virtual void Delete(const TealConfig::ConfigKey& key) = 0;    // with all its children
    virtual int GetInt(const TealConfig::ConfigKey& key, bool throwIfMissing) = 0;
    virtual bool GetBool(const TealConfig::ConfigKey& key, bool throwIfMissing) = 0;
    virtual std::string GetString(const TealConfig::ConfigKey& key, bool throwIfMissing) = 0;
    // The value, or nothing when the key has none: a missing setting is the common case of a
    // default, and is answered without an exception. A value of the other type still throws.
    virtual std::optional<int> FindInt(const TealConfig::ConfigKey& key) = 0;
    virtual std::optional<std::string> FindString(const TealConfig::ConfigKey& key) = 0;
    // 0 none, 1 integer (booleans too), 2 text, 3 a key that only holds children.
    virtual int GetType(const TealConfig::ConfigKey& key) = 0;
    virtual bool IsReadOnly(const TealConfig::ConfigKey& key) = 0;
    virtual bool Exists(const TealConfig::ConfigKey& key) = 0;
    virtual std::shared_ptr<ConfigIterator> GetIterator(const TealConfig::ConfigKey& key) = 0;
};

} // namespace Forms
