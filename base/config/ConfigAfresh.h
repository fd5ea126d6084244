// Reads of the settings that decide a right, past what this process remembers: the store keeps
// every value it read for the process's life, so a right taken back in the configuration would
// otherwise stay with every process that had read it.
#pragma once

#include "base/config/Config.h"
#include "base/config/ConfigKey.h"

namespace TealConfig {

// GetConfigBool as the configuration holds it now (loading it on first use); the answer also
// replaces what the store remembered.
bool GetConfigBoolAfresh(const ConfigKey& key, bool defaultValue);
// The same on a store the caller names.
bool ReadConfigBoolAfresh(Forms::Config& store, const ConfigKey& key, bool defaultValue);

} // namespace TealConfig
