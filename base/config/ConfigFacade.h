// The typed way the system reads and writes configuration: every read takes a default and never
// fails on a missing or unreadable value (other store errors go to the system log), writes log
// their failures and go on. The Get/Set forms load the configuration on first use; the
// Read/Write forms work on a store the caller names.
#pragma once

#include "base/config/Config.h"
#include "base/config/ConfigKey.h"

#include <boost/filesystem/path.hpp>
#include <filesystem>
#include <memory>
#include <string>

namespace TealConfig {

// LoadConfiguration with the default file name; a loading failure propagates.
void EnsureConfigurationLoaded();

bool GetConfigBool(const ConfigKey& key, bool defaultValue);
int GetConfigInt(const ConfigKey& key, int defaultValue);
std::string GetConfigString(const ConfigKey& key, const std::string& defaultValue);
// Like GetConfigString; a relative, non-empty value is taken against the executable's folder.
std::string GetConfigPath(const ConfigKey& key, const std::string& defaultValue);

// Each answers whether the value was stored; a failure is logged, never thrown.
bool SetConfigBool(const ConfigKey& key, bool value);
bool SetConfigInt(const ConfigKey& key, int value);
bool SetConfigString(const ConfigKey& key, const std::string& value);

// Creates a key without value.
// Nothing in the program calls it yet.
void CreateConfigKey(const ConfigKey& key);
// Deletes the key with all its children when it exists.
void DeleteConfigKey(const ConfigKey& key);
bool ConfigKeyExists(const ConfigKey& key);
std::shared_ptr<Forms::ConfigIterator> GetConfigIterator(const ConfigKey& key);

// The last element of a path as the file-system library names it: the file name, "." for a path
// that ends in a separator, "" for the empty path.
std::string GetFileName(const std::string& path);
std::string PathFileName(const boost::filesystem::path& path);
std::string PathFileName(const std::filesystem::path& path);

// The read and write bodies on an explicit store.
bool ReadConfigBool(Forms::Config& store, const ConfigKey& key, bool defaultValue);
int ReadConfigInt(Forms::Config& store, const ConfigKey& key, int defaultValue);
std::string ReadConfigString(Forms::Config& store, const ConfigKey& key, const std::string& defaultValue);
std::string ReadConfigPath(Forms::Config& store, const ConfigKey& key, const std::string& defaultValue);
bool WriteConfigBool(Forms::Config& store, const ConfigKey& key, bool value);
bool WriteConfigInt(Forms::Config& store, const ConfigKey& key, int value);
bool WriteConfigString(Forms::Config& store, const ConfigKey& key, const std::string& value);

} // namespace TealConfig
