/*
 * Typed reads and writes of settings that never let a store's TEAL::Exception through: reads
 * answer the default, writes answer false, and Warn logs each failure. The Read and Write
 * functions take a store, while the Get and Set ones first load the configuration and use the
 * global store. A default travels in a copy of the key, and ReadConfigPath resolves a relative
 * value against the running module's folder.
 */
#include "base/config/ConfigFacade.h"

#include "base/config/ConfigLoader.h"
#include "base/errors/Exception.h"
#include "base/log/SystemLog.h"
#include "platform/ModulePath.h"

using SystemLog::syslog_printf;

namespace TealConfig {

namespace {

constexpr const char* kFile = "Config";
constexpr const char* kRevision = "$Revision: 1.3 $";

// Writes one syslog line naming the operation, the key and the exception's text, with the number
// each caller passes.
void Warn(const char* what, int line, const ConfigKey& key, const TEAL::Exception& error)
{
    syslog_printf("%s %s %d: Warning failed to %s: %s (%s)", kFile, kRevision, line, what,
                  key.ToString().c_str(), error.what());
}

// Every Get and Set below goes through this, so the configuration is loaded before the store is
// used.
Forms::Config& LoadedStore()
{
    EnsureConfigurationLoaded();
    return *GetConfig();
}

} // namespace

void EnsureConfigurationLoaded()
{
    LoadConfiguration("");
}

// The defaults go into a copy of the key: catalogue keys are shared by every thread and never change.
int ReadConfigInt(Forms::Config& store, const ConfigKey& key, int defaultValue)
{
    ConfigKey request(key);
    request.SetIntValue(defaultValue);
    try {
        // A missing key answers the default without an exception; only a read that throws, such as
        // one of a value of the other type, is logged.
        return store.FindInt(request).value_or(defaultValue);
    } catch (const TEAL::Exception& error) {
        Warn("read integer", 113, key, error);
        return defaultValue;
    }
}

bool ReadConfigBool(Forms::Config& store, const ConfigKey& key, bool defaultValue)
{
    // Booleans are stored as integers, so any nonzero value reads true; 2, for example, gives
    // true.
    return ReadConfigInt(store, key, defaultValue ? 1 : 0) != 0;
}

std::string ReadConfigString(Forms::Config& store, const ConfigKey& key, const std::string& defaultValue)
{
    ConfigKey request(key);
    request.SetTextValue(defaultValue);
    try {
        return store.FindString(request).value_or(defaultValue);
    } catch (const TEAL::Exception& error) {
        Warn("read string", 139, key, error);
        return defaultValue;
    }
}

std::string ReadConfigPath(Forms::Config& store, const ConfigKey& key, const std::string& defaultValue)
{
    std::string text = ReadConfigString(store, key, defaultValue);
    std::filesystem::path path(text);
    // An empty value stays empty rather than turning into the module's folder.
    if (text.empty() || path.is_absolute()) {
        return text;
    }
    std::filesystem::path folder = std::filesystem::path(Platform::GetModuleFilePath()).parent_path();
    // With the module at /opt/t/bin/prog and the value ../etc/a.ini, this joins /opt/t/bin with
    // the value and normalizes it to /opt/t/etc/a.ini.
    return (folder / path).lexically_normal().string();
}

bool WriteConfigInt(Forms::Config& store, const ConfigKey& key, int value)
{
    try {
        store.SetInt(key, value);
        return true;
    } catch (const TEAL::Exception& error) {
        Warn("write integer", 168, key, error);
        return false;
    }
}

bool WriteConfigBool(Forms::Config& store, const ConfigKey& key, bool value)
{
    try {
        store.SetBool(key, value);
        return true;
    } catch (const TEAL::Exception& error) {
        Warn("write boolean", 181, key, error);
        return false;
    }
}

bool WriteConfigString(Forms::Config& store, const ConfigKey& key, const std::string& value)
{
    try {
        store.SetString(key, value);
        return true;
    } catch (const TEAL::Exception& error) {
        Warn("write string", 194, key, error);
        return false;
    }
}

bool GetConfigBool(const ConfigKey& key, bool defaultValue)
{
    return ReadConfigBool(LoadedStore(), key, defaultValue);
}

int GetConfigInt(const ConfigKey& key, int defaultValue)
{
    return ReadConfigInt(LoadedStore(), key, defaultValue);
}

std::string GetConfigString(const ConfigKey& key, const std::string& defaultValue)
{
    return ReadConfigString(LoadedStore(), key, defaultValue);
}

std::string GetConfigPath(const ConfigKey& key, const std::string& defaultValue)
{
    return ReadConfigPath(LoadedStore(), key, defaultValue);
}

bool SetConfigBool(const ConfigKey& key, bool value)
{
    return WriteConfigBool(LoadedStore(), key, value);
}

bool SetConfigInt(const ConfigKey& key, int value)
{
    return WriteConfigInt(LoadedStore(), key, value);
}

bool SetConfigString(const ConfigKey& key, const std::string& value)
{
    return WriteConfigString(LoadedStore(), key, value);
}

void CreateConfigKey(const ConfigKey& key)
{
    // Unlike the setters above, an exception from CreateKey reaches the caller.
    LoadedStore().CreateKey(key);
}

void DeleteConfigKey(const ConfigKey& key)
{
    Forms::Config& store = LoadedStore();
    // Only an existing key is deleted, so deleting a missing key does nothing; other exceptions
    // from the store still reach the caller.
    if (store.Exists(key)) {
        store.Delete(key);
    }
}

bool ConfigKeyExists(const ConfigKey& key)
{
    return LoadedStore().Exists(key);
}

std::shared_ptr<Forms::ConfigIterator> GetConfigIterator(const ConfigKey& key)
{
    return LoadedStore().GetIterator(key);
}

std::string GetFileName(const std::string& path)
{
    // Keeps only the last component, so "a/b/c.txt" gives "c.txt".
    return PathFileName(boost::filesystem::path(path));
}

std::string PathFileName(const boost::filesystem::path& path)
{
    return path.filename().string();
}

std::string PathFileName(const std::filesystem::path& path)
{
    // Converts through the string, so both overloads share boost's filename rule.
    return PathFileName(boost::filesystem::path(path.string()));
}

} // namespace TealConfig
