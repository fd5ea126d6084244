// The engine command line's settings taken from this process's own settings.
#include "WebServer/EngineLink/EngineProcess.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "base/config/ConfigLoader.h"
#include "base/config/FolderSettings.h"
#include "base/log/ProgramLog.h"

#include <filesystem>
#include <system_error>

using TealConfig::ConfigurationFilePath;
using TealConfig::ConfigurationFilesMustBeTrusted;

namespace TealProxy {

EngineLaunchSettings CurrentEngineLaunchSettings()
{
    EngineLaunchSettings settings;
    settings.executable = EnginePath();
    settings.debugLevel = ProcessSettings::debugLevel;
    settings.logFile = ProgramLog::LogFileName();
    if (ProcessSettings::performanceLogEnabled) {
        settings.performanceLog = ProcessSettings::performanceLogFile;
    }
    settings.documentRoot = GetDocumentRoot();
    settings.homeFolder = GetHomeFolder();
    if (ProcessSettings::homeFolderIsDefault) {
        // The engine works in the browsers' home folder, which is not this process's working
        // folder: what this process names relative to its working folder is named absolute.
        const auto absolute = [](std::string& path) {
            std::error_code ignored;
            if (!path.empty() && path != "-") {
                path = std::filesystem::absolute(path, ignored).lexically_normal().string();
            }
        };
        absolute(settings.logFile);
        absolute(settings.performanceLog);
        absolute(settings.documentRoot);
    } else {
        std::error_code ec;
        const std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (!ec) {
            settings.currentDirectory =
                cwd.string(); // the command-line processing changed into the home folder
        }
    }
    settings.configurationFile = ConfigurationFilePath();
    settings.trustedConfiguration = ConfigurationFilesMustBeTrusted();
    return settings;
}

std::string EngineWorkingFolder(const EngineLaunchSettings& settings)
{
    if (!settings.homeFolder.empty()) {
        return settings.currentDirectory.empty() ? settings.homeFolder : settings.currentDirectory;
    }
    std::error_code ignored;
    return std::filesystem::current_path(ignored).string();
}

EngineProcess spawnEngine()
{
    return spawnEngine(CurrentEngineLaunchSettings());
}

} // namespace TealProxy
