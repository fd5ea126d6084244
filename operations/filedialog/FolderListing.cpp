/*
 * Folder listings for the file dialog. ListSubfolders appends the visible subfolders of one folder
 * to a JSON array and can report the index of a wanted name. HasSubfolder tells whether a folder
 * has any subfolder. AddDrivesLevel builds the top level from the starting places. Entries pass
 * the same Shown guard that DialogPath applies.
 */
#include "operations/filedialog/FolderListing.h"

#include "proxy/json/ProxyError.h"
#include "base/config/ConfigFacade.h"
#include "operations/filedialog/DialogPath.h"
#include "platform/UserIdentity.h"
#include "platform/mount/MountTable.h"
#include "proxy/FileAccess.h"
#include "proxy/ProxyContext.h"
#include "proxy/definition/TextCase.h"

#include <algorithm>
#include <filesystem>

using TealConfig::PathFileName;

namespace TealProxy::Operations {

namespace fs = std::filesystem;

namespace {

// Follows links. Any error counts as not a folder.
bool IsFolder(const fs::directory_entry& entry)
{
    std::error_code error;
    return entry.is_directory(error) && !error;
}

// With limited access, only the policy's absolute roots that are existing folders are offered.
// Otherwise the list is "/", the user's home, the editor data folder and each user mount. Empty
// and repeated places are dropped, keeping the first occurrence's order.
std::vector<std::string> StartingPlaces()
{
    std::vector<std::string> places;
    const auto add = [&places](const std::string& place) {
        if (!place.empty() && std::find(places.begin(), places.end(), place) == places.end()) {
            places.push_back(place);
        }
    };
    const ProxyFunctions::FileAccessPolicy policy = ProxyFunctions::GetFileAccessPolicy();
    if (policy.limited) {
        for (const fs::path& root : policy.roots) {
            std::error_code error;
            if (root.is_absolute() && fs::is_directory(root, error)) {
                add(root.string());
            }
        }
        return places;
    }
    add("/");
    add(Platform::CurrentUserHome());
    add(ProxyFunctions::ProxyContext::GetEditorDataFolder());
    for (const Platform::Mount::MountEntry& mount :
         Platform::Mount::ParseMountInfo(Platform::Mount::ReadMountInfo())) {
        if (Platform::Mount::IsUserMount(mount)) {
            add(mount.mountPoint);
        }
    }
    return places;
}

} // namespace

int ListSubfolders(const std::string& path, JsonUtil::Value& target, const std::optional<std::string>& select)
{
    std::error_code error;
    if (!fs::is_directory(path, error)) {
        // A path that is not a folder returns -1 and leaves target unchanged.
        return -1;
    }
    fs::directory_iterator it(path, error);
    int exact = -1;
    int folded = -1;
    // Indices continue from the entries already in target, so the returned index addresses target
    // itself.
    int position = static_cast<int>(target.size());
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        if (!IsFolder(*it) || !Shown(*it)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        JsonUtil::Value entry = JsonUtil::Value::object();
        entry["folder"] = name;
        entry["hasSubfolder"] = HasSubfolder(it->path().string());
        target.push_back(std::move(entry));
        // An exact match beats a case-insensitive one. Among several case-insensitive matches, the
        // last one wins. Without select, the result is -1.
        if (select && name == *select) {
            exact = position;
        } else if (select && EqualsIgnoreCase(name, *select)) {
            folded = position;
        }
        ++position;
    }
    if (error) {
        // Entries pushed before the error stay in target when the error is raised.
        ProxyFunctions::ProxyContext::ThrowError(ErrorCode::kFileOperation, PathFileName(fs::path(path)));
    }
    return exact >= 0 ? exact : folded;
}

// An unreadable folder reports no subfolder. Entries here are not passed through Shown.
bool HasSubfolder(const std::string& path)
{
    std::error_code error;
    for (fs::directory_iterator it(path, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (IsFolder(*it)) {
            return true;
        }
    }
    return false;
}

void AddDrivesLevel(const std::string& first, JsonUtil::Value& levels)
{
    JsonUtil::Value level = JsonUtil::Value::object();
    JsonUtil::Value& dir = level["dir"] = JsonUtil::Value::array();
    int current = -1;
    for (const std::string& place : StartingPlaces()) {
        // "cur" marks the starting place equal to first. When none matches, first is appended as
        // an extra place and marked instead. Every place claims subfolders without checking.
        if (place == first) {
            current = static_cast<int>(dir.size());
        }
        dir.push_back({{"folder", place}, {"hasSubfolder", true}});
    }
    if (current < 0) {
        current = static_cast<int>(dir.size());
        dir.push_back({{"folder", first}, {"hasSubfolder", true}});
    }
    level["cur"] = current;
    levels.push_back(std::move(level));
}

} // namespace TealProxy::Operations
