/*
 * Derives the editor data folder and the auto-recover folder from their configured paths, with the
 * data folder standing in where a setting is empty; each call asks GetConfigPath again, and
 * nothing is cached.
 */
#include "base/config/EditorFolders.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/DataFolder.h"

#include <filesystem>

namespace TealConfig {

namespace fs = std::filesystem;

std::string EditorDataFolder(bool limitedFileAccess)
{
    std::string folder = GetConfigPath(ConfigKeys::TEALDir, "");
    if (folder.empty() && limitedFileAccess) {
        folder = (fs::path(GetDataFolderPath()) / "shared").string();
    }
    return folder;
}

std::string AutoRecoverFolder(bool limitedFileAccess)
{
    std::string folder = GetConfigPath(ConfigKeys::AutoRecoverPath, "");
    if (folder.empty()) {
        const std::string editor = EditorDataFolder(limitedFileAccess);
        // With no editor folder and unlimited access, the copies go to the data folder's
        // "autorecover".
        folder = (fs::path(editor.empty() ? GetDataFolderPath() : editor) / "autorecover").string();
    }
    return folder;
}

} // namespace TealConfig
