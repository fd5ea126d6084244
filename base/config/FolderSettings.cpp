/*
 * Keeps four folder strings in one lazily built, mutex-guarded record; every getter and setter
 * locks it and copies the value in or out, so no caller holds a reference into it. InitHomeFolder
 * fixes the start-up folder once, and AbsolutePathFromHome resolves against it; before that call,
 * it resolves against the current directory at the moment of the call.
 */
#include "base/config/FolderSettings.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace TealProxy {

namespace fs = std::filesystem;

namespace {

struct Settings
{
    std::mutex mutex;
    std::string startupFolder;
    std::string homeFolder;
    std::string documentRoot = "../../gui";
    std::string temporaryFolder;
};

Settings& TheSettings()
{
    // A function-local static is built on the first call, so the record exists whenever any
    // accessor runs.
    static Settings settings;
    return settings;
}

// A pointer to member lets one locked getter and one locked setter serve every field.
std::string Get(std::string Settings::*field)
{
    Settings& settings = TheSettings();
    const std::lock_guard lock(settings.mutex);
    return settings.*field;
}

void Set(std::string Settings::*field, const std::string& value)
{
    Settings& settings = TheSettings();
    const std::lock_guard lock(settings.mutex);
    settings.*field = value;
}

} // namespace

void InitHomeFolder()
{
    Settings& settings = TheSettings();
    const std::lock_guard lock(settings.mutex);
    if (settings.startupFolder.empty()) {
        settings.startupFolder = fs::current_path().string();
    }
}

std::string GetHomeFolder()
{
    return Get(&Settings::homeFolder);
}

void SetHomeFolder(const std::string& folder)
{
    Set(&Settings::homeFolder, folder);
}

std::string GetDocumentRoot()
{
    return Get(&Settings::documentRoot);
}

void SetDocumentRoot(const std::string& folder)
{
    Set(&Settings::documentRoot, folder);
}

std::string GetProcessTemporaryFolder()
{
    return Get(&Settings::temporaryFolder);
}

void SetProcessTemporaryFolder(const std::string& folder)
{
    Set(&Settings::temporaryFolder, folder);
}

std::string AbsolutePathFromHome(const std::string& path)
{
    const std::string startup = Get(&Settings::startupFolder);
    const fs::path base = startup.empty() ? fs::current_path() : fs::path(startup);
    // An empty path answers the base folder itself.
    if (path.empty()) {
        return base.string();
    }
    const fs::path given(path);
    return given.is_absolute() ? path : (base / given).string();
}

bool PathExists(const std::string& path)
{
    std::error_code error;
    // The error_code overload does not throw, and a status that cannot be read counts as absent.
    return fs::exists(fs::status(path, error));
}

} // namespace TealProxy
