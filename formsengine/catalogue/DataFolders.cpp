// Resolution of the engine's data folders.
#include "formsengine/catalogue/DataFolders.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/DataFolder.h"
#include "base/log/SystemLog.h"
#include "formsengine/catalogue/Catalogue.h"

#include <filesystem>
#include <mutex>
#include <unistd.h>

using SystemLog::syslog_printf;
using TealConfig::GetConfigPath;
using TealConfig::GetDataFolderPath;

namespace Forms::Engine {

namespace fs = std::filesystem;

namespace {

// Guards only g_override; FromConfiguration's static cache is also filled and read only while
// CurrentFolders holds this mutex.
std::mutex g_mutex;
// Folders given by SetEngineFolders, already passed through Complete; while set, they win over the
// configuration.
std::optional<EngineFolders> g_override;

// Uses the running executable's folder, or the working folder when /proc/self/exe cannot be read.
std::string ExecutableFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path().string() : exe.parent_path().string();
}

// Keeps a lone "/" so the root stays a path: "/" stays "/", "a//" becomes "a".
std::string NoTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Defaults build on each other in order, so the order of the checks matters: with tealData "/d"
// and the rest empty, database becomes "/d/engine" and schema "/d/engine/packages"; shipped is
// passed through unchanged.
EngineFolders Complete(EngineFolders f)
{
    f.tealData = NoTrailingSlash(f.tealData);
    f.database = NoTrailingSlash(f.database);
    f.schema = NoTrailingSlash(f.schema);
    if (f.tealData.empty()) {
        f.tealData = ExecutableFolder();
    }
    if (f.database.empty()) {
        f.database = f.tealData + "/engine";
    }
    if (f.schema.empty()) {
        f.schema = f.database + "/packages";
    }
    return f;
}

// Read once per process: the folders do not move while engines run.
EngineFolders FromConfiguration()
{
    static std::optional<EngineFolders> cached;
    if (cached) {
        return *cached;
    }
    EngineFolders f;
    try {
        f.tealData = GetDataFolderPath();
        f.database = GetConfigPath(ConfigKeys::DatabasePath, "");
        f.schema = GetConfigPath(ConfigKeys::SchemaPath, "");
    } catch (const std::exception& e) {
        syslog_printf("Engine: data folder settings not readable, defaults used: %s", e.what());
        // Drops every member read so far, so a partly read configuration is never mixed with
        // defaults.
        f = EngineFolders();
    }
    // The build places the shipped catalogue beside the executable.
    f.shipped = ExecutableFolder() + "/engine-data";
    cached = Complete(f);
    return *cached;
}

} // namespace

EngineFolders CurrentFolders()
{
    std::lock_guard lock(g_mutex);
    if (g_override) {
        return *g_override;
    }
    return FromConfiguration();
}

// The catalogue is reset after the lock is released, so g_mutex is not held during the reset.
void SetEngineFolders(const EngineFolders& folders)
{
    {
        std::lock_guard lock(g_mutex);
        g_override = Complete(folders);
    }
    Cat::ResetCatalogue();
}

void ClearEngineFolders()
{
    {
        std::lock_guard lock(g_mutex);
        g_override.reset();
    }
    Cat::ResetCatalogue();
}

} // namespace Forms::Engine
