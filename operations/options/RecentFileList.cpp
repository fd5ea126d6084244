/*
 * Keeps the recent-file list as numbered File and Path pairs plus a listSize. Under limited file
 * access the list lives only in this engine's memory behind a mutex. Otherwise it lives in
 * configuration keys under RecentFileList. AddRecentFileList answers the list, ReadRecentFileList
 * turns the browser's object into pairs capped by the stored size, and ReplaceRecentFileList
 * writes those pairs back, numbering them again from 1.
 */
#include "operations/options/RecentFileList.h"

#include "base/config/ConfigChildren.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "proxy/FileAccess.h"

#include <boost/format.hpp>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

using TealConfig::ConfigChild;
using TealConfig::ConfigKey;
using TealConfig::ConfigKeyExists;
using TealConfig::GetConfigInt;
using TealConfig::GetConfigString;
using TealConfig::ReplaceConfigChildren;

namespace TealProxy::Operations {

namespace {

// FileName(3) is "File3". It serves both as a configuration key and as a JSON member.
std::string FileName(int n)
{
    return boost::str(boost::format("File%1%") % n);
}

std::string PathName(int n)
{
    return boost::str(boost::format("Path%1%") % n);
}

// The list of this engine's session when it is not stored: one engine serves one session.
struct SessionList
{
    // Guards `list`, since concurrent calls of the session may read and replace it.
    std::mutex mutex;
    // Stays empty until the first replace. Before that, AddRecentFileList adds no member.
    std::optional<JsonUtil::Value> list;
};

SessionList& OwnList()
{
    static SessionList list;
    return list;
}

int StoredListSize()
{
    using namespace ConfigKeys;
    // When the list has never been stored, the built-in size is used instead of a stored one.
    return ConfigKeyExists(RecentFileList) ? GetConfigInt(RecentFileListListSize, kRecentFileListSize)
                                           : kRecentFileListSize;
}

// The pairs of the list below size, as {"File<n>": name, "Path<n>": folder} from n = 1 up to the
// first missing one.
std::vector<std::pair<std::string, std::string>> Pairs(const JsonUtil::Value& list, int size)
{
    // A value that is not an object gives an empty list.
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!list.is_object()) {
        return pairs;
    }
    // One pass over the members, so a long list costs time in proportion to its length.
    std::unordered_map<std::string, const JsonUtil::Value*> members;
    for (const auto& [name, value] : list.items()) {
        members.emplace(name, &value);
    }
    // The pairs stop at the first slot that lacks either member. With File1/Path1, then File2
    // without Path2, then File3/Path3, only slot 1 is kept. A size of 5 allows slots 1 to 4.
    for (int n = 1; n < size; ++n) {
        const auto file = members.find(FileName(n));
        const auto path = members.find(PathName(n));
        if (file == members.end() || path == members.end()) {
            break;
        }
        // Each value is read through TextArgument, named by its member, for example "Path2".
        pairs.emplace_back(JsonUtil::TextArgument(*file->second, FileName(n)),
                           JsonUtil::TextArgument(*path->second, PathName(n)));
    }
    return pairs;
}

} // namespace

void AddRecentFileList(JsonUtil::Value& result)
{
    using namespace ConfigKeys;
    // The session's own copy is answered as it was stored, including its listSize.
    if (ProxyFunctions::LimitedFileAccess()) {
        SessionList& own = OwnList();
        const std::lock_guard lock(own.mutex);
        if (own.list) {
            result["RecentFileList"] = *own.list;
        }
        return;
    }
    // A list that was never stored gives no RecentFileList member.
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
        // Here a slot that lacks either key is only skipped, and later slots are still answered.
        if (ConfigKeyExists(file) && ConfigKeyExists(path)) {
            list[FileName(n)] = GetConfigString(file, std::string());
            list[PathName(n)] = GetConfigString(path, std::string());
        }
    }
}

RecentFiles ReadRecentFileList(const JsonUtil::Value& list)
{
    return Pairs(list, StoredListSize());
}

void ReplaceRecentFileList(const RecentFiles& pairs)
{
    using namespace ConfigKeys;
    // The size comes from the store even when the list stays in memory. The number of pairs is not
    // capped here; ReadRecentFileList caps it.
    const int size = StoredListSize();
    if (ProxyFunctions::LimitedFileAccess()) {
        JsonUtil::Value own = JsonUtil::Value::object();
        own["listSize"] = size;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            // The first pair goes to slot 1, because the browser counts its slots from 1.
            const int n = static_cast<int>(i) + 1;
            own[FileName(n)] = pairs[i].first;
            own[PathName(n)] = pairs[i].second;
        }
        SessionList& stored = OwnList();
        const std::lock_guard lock(stored.mutex);
        stored.list = std::move(own);
        return;
    }
    // One write of the list's file, however long the list.
    std::vector<ConfigChild> children{{RecentFileListListSize.GetName(), size, {}}};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        children.push_back({FileName(n), std::nullopt, pairs[i].first});
        children.push_back({PathName(n), std::nullopt, pairs[i].second});
    }
    ReplaceConfigChildren(RecentFileList, children);
}

} // namespace TealProxy::Operations
