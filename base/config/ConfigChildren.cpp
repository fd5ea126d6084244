/*
 * Replaces a key's children in one call when the store is a ConfigImpl. Any other store gets the
 * key deleted and rebuilt child by child, and a failure on either path is logged and answered with
 * false.
 */
#include "base/config/ConfigChildren.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigImpl.h"
#include "base/config/ConfigLoader.h"
#include "base/errors/Exception.h"
#include "base/log/SystemLog.h"

namespace TealConfig {

bool ReplaceConfigChildren(const ConfigKey& key, const std::vector<ConfigChild>& children)
{
    EnsureConfigurationLoaded();
    Forms::Config* store = GetConfig();
    if (store == nullptr) {
        return false;
    }
    try {
        if (auto* plugin = dynamic_cast<Forms::ConfigImpl*>(store)) {
            plugin->ReplaceChildren(key, children);
            return true;
        }
        // Delete is skipped for a missing key; CreateKey then makes the key, so an empty list
        // still leaves an existing, empty key.
        if (store->Exists(key)) {
            store->Delete(key);
        }
        store->CreateKey(key);
        for (const ConfigChild& child : children) {
            const ConfigKey childKey(key, child.name);
            if (child.number) {
                store->SetInt(childKey, *child.number);
            } else {
                store->SetString(childKey, child.text);
            }
        }
        return true;
    } catch (const TEAL::Exception& error) {
        SystemLog::syslog_printf("Unable to replace the children of %s: %s", key.ToString().c_str(),
                                 error.what());
        return false;
    }
}

} // namespace TealConfig
