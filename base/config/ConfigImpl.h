// The configuration store over the plug-in's function table: one write-through cache per scope
// (so a value is fetched at most once per process and known-missing keys are not asked again),
// Volatile keys held in memory only, and one recursive mutex around every call into the plug-in.
//
// The caches live as long as the process: a value another process writes after we read it is not
// seen here (option changes in one session do not reach sessions already open), except through
// FindIntAfresh, which the settings that decide a right use.
#pragma once

#include "base/config/Config.h"
#include "base/config/ConfigChildren.h"
#include "base/config/ConfigModuleApi.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Forms {

class ConfigImpl : public Config
{
public:
    // Calls the table's Init with the options and a log function that writes the plug-in's lines to
    // the system log. Throws TEAL::Exception "Error initialising plugin" when Init fails, followed by
    // the last line the plug-in logged during the call (its reason: an option it does not take).
    ConfigImpl(const FormsConfigModuleV1* table, const std::string& options);

    void SetInt(const TealConfig::ConfigKey& key, int value) override;
    void SetBool(const TealConfig::ConfigKey& key, bool value) override;
    void SetString(const TealConfig::ConfigKey& key, const std::string& value) override;
    void CreateKey(const TealConfig::ConfigKey& key) override;
    void Delete(const TealConfig::ConfigKey& key) override;
    int GetInt(const TealConfig::ConfigKey& key, bool throwIfMissing) override;
    bool GetBool(const TealConfig::ConfigKey& key, bool throwIfMissing) override;
    std::string GetString(const TealConfig::ConfigKey& key, bool throwIfMissing) override;
    std::optional<int> FindInt(const TealConfig::ConfigKey& key) override;
    std::optional<std::string> FindString(const TealConfig::ConfigKey& key) override;
    int GetType(const TealConfig::ConfigKey& key) override;
    bool IsReadOnly(const TealConfig::ConfigKey& key) override;
    bool Exists(const TealConfig::ConfigKey& key) override;
    std::shared_ptr<ConfigIterator> GetIterator(const TealConfig::ConfigKey& key) override;

    // The plug-in's optional batch table (null: none), for ReplaceChildren.
    void SetBatchTable(const FormsConfigBatchV1* batch) { batch_ = batch; }
    // Replaces every child of the key by these: in one call of the batch table when the plug-in
    // has one, else key by key. Throws TEAL::IOException when the plug-in refuses.
    void ReplaceChildren(const TealConfig::ConfigKey& key,
                         const std::vector<TealConfig::ConfigChild>& children);
    // The plug-in's optional check table (null: none), for CheckStore.
    void SetCheckTable(const FormsConfigCheckV1* check) { check_ = check; }
    // Has the plug-in read every file it keeps; throws TEAL::IOException with the fault it logged
    // (a file and the place in it) when one cannot be read. Nothing without a check table.
    void CheckStore();
    // FindInt past the cache: the value as the plug-in has it now, which another process may have
    // changed since this one read it; it replaces the cached one.
    std::optional<int> FindIntAfresh(const TealConfig::ConfigKey& key);

private:
    static constexpr int kMissing = 4; // cache mark of a key the plug-in does not have

    struct Value
    {
        Value(int typeOf = FCFG_TYPE_NONE, int32_t value = 0, std::string textValue = {})
            : type(typeOf), intValue(value), text(std::move(textValue))
        {
        }
        int type;
        int32_t intValue;
        std::string text;
    };

    // afresh: ask the plug-in even when the cache holds the key (the answer replaces the entry).
    bool ReadValue(const TealConfig::ConfigKey& key, Value& value, bool afresh = false);
    std::optional<int> IntValue(const TealConfig::ConfigKey& key, bool afresh);
    void WriteValue(const TealConfig::ConfigKey& key, const Value& value);
    int32_t Access(const TealConfig::ConfigKey& key, int line);
    std::map<std::string, Value>& CacheOf(const TealConfig::ConfigKey& key);
    // Drops the key and everything cached below it; answers the key's cache.
    std::map<std::string, Value>& ForgetSubtree(const TealConfig::ConfigKey& key);

    const FormsConfigModuleV1* table_;
    const FormsConfigBatchV1* batch_ = nullptr;
    const FormsConfigCheckV1* check_ = nullptr;
    void* handle_ = nullptr;
    std::shared_ptr<std::recursive_mutex> mutex_;
    std::map<std::string, Value> caches_[3];
};

// A plug-in iterator. Shares the store's mutex, so walking and store calls never overlap.
class ConfigIteratorImpl : public ConfigIterator
{
public:
    // pluginIterator may be null: an iterator over nothing.
    ConfigIteratorImpl(const FormsConfigModuleV1* table, void* handle, void* pluginIterator,
                       std::shared_ptr<std::recursive_mutex> mutex);
    ~ConfigIteratorImpl() override;
    ConfigIteratorImpl(const ConfigIteratorImpl&) = delete;
    ConfigIteratorImpl& operator=(const ConfigIteratorImpl&) = delete;

    bool Next() override;
    bool HasChildren() override;
    std::shared_ptr<ConfigIterator> GetChildren() override;
    const TealConfig::ConfigKey& GetKey() override;

private:
    void FreeCurrent(int line);

    const FormsConfigModuleV1* table_;
    void* handle_;
    void* iterator_;
    std::shared_ptr<std::recursive_mutex> mutex_;
    bool started_ = false;
    bool ended_ = false;
    bool holdsRecord_ = false; // the plug-in filled record_ and it has not been freed yet
    FcfgKey record_{};
    TealConfig::ConfigKey key_{TealConfig::ConfigKey::Shared, ""};
};

} // namespace Forms
