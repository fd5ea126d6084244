/*
 * Helpers the file dialog uses to turn the browser's "path" argument into a folder path and to
 * apply the file-access guard to it. Callers build the path with PathFromJson and UnderHome, and
 * must pass it through Confine before touching the disk.
 */
#include "operations/filedialog/DialogPath.h"

#include "proxy/FileAccess.h"
#include "proxy/document/FileText.h"

#include <filesystem>

namespace TealProxy::Operations {

namespace fs = std::filesystem;

std::string PathFromJson(const JsonUtil::Value& value, const std::string& homeFolder)
{
    std::string path;
    // Each array element is folded into the result by JoinPathPair, left to right.
    if (value.is_array()) {
        for (const JsonUtil::Value& element : value) {
            path = JoinPathPair(path, JsonUtil::TextArgument(element, "path"));
        }
    } else if (value.is_string()) {
        path = JsonUtil::TextArgument(value, "path");
    }
    // The current folder is used only when no path was given and there is no home folder. If it
    // cannot be read, the error leaves the path empty.
    if (path.empty() && homeFolder.empty()) {
        std::error_code error;
        path = fs::current_path(error).string();
    }
    return path;
}

std::vector<std::string> PathElements(const std::string& path)
{
    std::vector<std::string> elements;
    // Iterating a path yields the root directory, then each name. For example, "/a/b/" gives "/",
    // "a", "b": its trailing empty element is dropped.
    for (const fs::path& element : fs::path(path)) {
        if (!element.empty()) {
            elements.push_back(element.string());
        }
    }
    return elements;
}

std::string UnderHome(const std::string& homeFolder, const std::string& path)
{
    return homeFolder.empty() ? path : JoinPathPair(homeFolder, path);
}

void Confine(const std::string& path)
{
    ProxyFunctions::CheckPathTraversal(path);
}

bool Listable(const std::string& path)
{
    // A relative path is never listable, whatever the guard says.
    return fs::path(path).is_absolute() && ProxyFunctions::PathAllowed(path);
}

bool Shown(const fs::directory_entry& entry)
{
    if (!ProxyFunctions::LimitedFileAccess()) {
        return true;
    }
    // A link is judged by where it leads; a hidden folder (the auto-recover or temporary folder)
    // is not even named.
    return ProxyFunctions::PathAllowed(entry.path().string());
}

} // namespace TealProxy::Operations
