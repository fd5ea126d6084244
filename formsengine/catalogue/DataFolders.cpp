// Resolution of the engine's data folders.
#include "formsengine/catalogue/DataFolders.h"

#include "formsengine/catalogue/Catalogue.h"

#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace Forms::Engine {

namespace fs = std::filesystem;

namespace {

std::mutex g_mutex;
std::optional<EngineFolders> g_override;

std::string ExecutableFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path().string() : exe.parent_path().string();
}

EngineFolders Complete(EngineFolders f)
{
    if (f.tealData.empty())
        f.tealData = ExecutableFolder();
    if (f.database.empty())
        f.database = f.tealData + "/engine";
    if (f.schema.empty())
        f.schema = f.database + "/packages";
    return f;
}

EngineFolders FromConfiguration()
{
    // The settings facade is not wired in yet: the data folder defaults to the executable's
    // folder and the shipped catalogue to the copy the build places beside the executable.
    EngineFolders f;
    f.tealData = ExecutableFolder();
    f.shipped = f.tealData + "/engine-data";
    return Complete(f);
}

} // namespace

EngineFolders CurrentFolders()
{
    std::lock_guard lock(g_mutex);
    if (g_override)
        return *g_override;
    return FromConfiguration();
}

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
