/*
 * Reads a boolean setting past what the store remembered when the store is a ConfigImpl; any other
 * store is read as usual through ReadConfigBool. A failed read is logged and answers the default.
 */
#include "base/config/ConfigAfresh.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigImpl.h"
#include "base/config/ConfigLoader.h"
#include "base/errors/Exception.h"
#include "base/log/SystemLog.h"

namespace TealConfig {

bool ReadConfigBoolAfresh(Forms::Config& store, const ConfigKey& key, bool defaultValue)
{
    auto* cached = dynamic_cast<Forms::ConfigImpl*>(&store);
    if (cached == nullptr) {
        return ReadConfigBool(store, key, defaultValue); // a store that remembers nothing
    }
    ConfigKey request(key);
    // The default travels inside a copy of the key as 1 or 0, and a missing value answers it too.
    request.SetIntValue(defaultValue ? 1 : 0);
    try {
        return cached->FindIntAfresh(request).value_or(defaultValue ? 1 : 0) != 0;
    } catch (const TEAL::Exception& error) {
        SystemLog::syslog_printf("Config $Revision: 1.3 $ 113: Warning failed to read integer: %s (%s)",
                                 key.ToString().c_str(), error.what());
        return defaultValue;
    }
}

bool GetConfigBoolAfresh(const ConfigKey& key, bool defaultValue)
{
    EnsureConfigurationLoaded();
    return ReadConfigBoolAfresh(*GetConfig(), key, defaultValue);
}

} // namespace TealConfig
