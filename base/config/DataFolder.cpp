// Shared/TEALData with the service's state folder as its default.
#include "base/config/DataFolder.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "platform/ModulePath.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace TealConfig {

// Cuts at the first ':' and keeps everything when there is none: "/var/lib/a:/var/lib/b" gives
// "/var/lib/a", and an empty variable gives "".
std::string FirstFolderOf(const char* variable)
{
    const char* value = std::getenv(variable);
    if (value == nullptr) {
        return {};
    }
    const std::string text = value;
    return text.substr(0, text.find(':'));
}

std::string GetDataFolderPath()
{
    std::string configured = GetConfigPath(ConfigKeys::TEALData, "");
    if (!configured.empty()) {
        return configured;
    }
    const char* service = std::getenv(kServiceDataVariable);
    // Only an absolute value is taken; a relative or empty one falls through to the executable's
    // folder.
    if (service != nullptr && *service != '\0' && *service == '/') {
        return service;
    }
    return std::filesystem::path(Platform::GetModuleFilePath()).parent_path().string();
}

std::string UseServiceStateFolder()
{
    // A configured data folder decides, so the environment is left as it is.
    if (!GetConfigPath(ConfigKeys::TEALData, "").empty()) {
        return {};
    }
    std::string folder = FirstFolderOf("STATE_DIRECTORY");
    if (folder.empty()) {
        return {};
    }
    // The last argument 1 overwrites a value the process inherited.
    if (::setenv(kServiceDataVariable, folder.c_str(), 1) != 0) {
        throw std::runtime_error("cannot set " + std::string(kServiceDataVariable));
    }
    return folder;
}

} // namespace TealConfig
