/*
 * Finds a module's file: the executable through the /proc/self/exe link, a library through the
 * dynamic linker's link map entry for its handle, with that entry's name made absolute against the
 * current folder.
 */
#include "platform/ModulePath.h"

#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <system_error>

namespace Platform {

namespace {

std::string ExecutablePath()
{
    // The error_code overloads make an unreadable link or a failed lookup answer the empty text
    // rather than throw.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

} // namespace

std::string GetModuleFilePath(void* module)
{
    if (module == nullptr) {
        return ExecutablePath();
    }
    link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        return {};
    }
    // The main program's entry has an empty name.
    if (*map->l_name == '\0') {
        return ExecutablePath();
    }
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(map->l_name, error);
    return error ? std::string() : path.string();
}

} // namespace Platform
