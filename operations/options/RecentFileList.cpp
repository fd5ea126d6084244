#include "operations/options/RecentFileList.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"

#include <boost/format.hpp>
#include <unordered_map>

using TealConfig::ConfigKey;
using TealConfig::ConfigKeyExists;
using TealConfig::CreateConfigKey;
using TealConfig::DeleteConfigKey;
using TealConfig::GetConfigInt;
using TealConfig::GetConfigString;
using TealConfig::SetConfigInt;
using TealConfig::SetConfigString;

namespace TealProxy::Operations {

namespace {

std::string FileName(int n)
{
    return boost::str(boost::format("File%1%") % n);
}

std::string PathName(int n)
{
    return boost::str(boost::format("Path%1%") % n);
}

} // namespace

void AddRecentFileList(JsonUtil::Value& result)
{
    using namespace ConfigKeys;
    if (!ConfigKeyExists(RecentFileList)) {
        return;
    }
    JsonUtil::Value& list = result["RecentFileList"];
    const int size = GetConfigInt(RecentFileListListSize, kRecentFileListSize);
    list["listSize"] = size;
    // The browser counts its slots from 1 and keeps listSize - 1 of them.
    for (int n = 1; n < size; ++n) {
        const ConfigKey file(RecentFileList, FileName(n));
        const ConfigKey path(RecentFileList, PathName(n));
        if (ConfigKeyExists(file) && ConfigKeyExists(path)) {
            list[FileName(n)] = GetConfigString(file, std::string());
            list[PathName(n)] = GetConfigString(path, std::string());
        }
    }
}

void ReplaceRecentFileList(const JsonUtil::Value& list)
{
    using namespace ConfigKeys;
    const int size = ConfigKeyExists(RecentFileList)
                         ? GetConfigInt(RecentFileListListSize, kRecentFileListSize)
                         : kRecentFileListSize;
    DeleteConfigKey(RecentFileList);
    CreateConfigKey(RecentFileList);
    SetConfigInt(RecentFileListListSize, size);
    if (!list.is_object()) {
        return;
    }
    // One pass over the members, so a long list costs time in proportion to its length.
    std::unordered_map<std::string, const JsonUtil::Value*> members;
    for (const auto& [name, value] : list.items()) {
        members.emplace(name, &value);
    }
    for (int n = 1;; ++n) {
        const auto file = members.find(FileName(n));
        const auto path = members.find(PathName(n));
        if (file == members.end() || path == members.end()) {
            break;
        }
        SetConfigString(ConfigKey(RecentFileList, FileName(n)), JsonUtil::AsString(*file->second));
        SetConfigString(ConfigKey(RecentFileList, PathName(n)), JsonUtil::AsString(*path->second));
    }
}

} // namespace TealProxy::Operations
