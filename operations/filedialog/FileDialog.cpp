/*
 * These operations run the server-side file dialog. Each one parses its JSON arguments and reads
 * "path" through RequiredPath. Apart from DoesFileExist's home rule, each places the path below
 * the home folder with UnderHome and runs Confine on the result before any file-system access.
 * ListFiles and ListFolders list one folder. ExpandPath builds the chain of folder levels from the
 * starting places down to the path. LookupFolder resolves an optional subfolder name.
 * DoesFileExist checks a file name and records what it told in the context's LookedFiles, for the
 * save that follows.
 */
#include "operations/filedialog/FileDialog.h"

#include "base/config/ConfigFacade.h"
#include "operations/filedialog/DialogPath.h"
#include "operations/filedialog/FolderListing.h"
#include "operations/filedialog/WildcardMatch.h"
#include "proxy/ArgumentParsing.h"
#include "proxy/FileAccess.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/FileText.h"
#include "proxy/document/SeenFile.h"
#include "proxy/json/ProxyError.h"

#include <algorithm>
#include <boost/filesystem/path.hpp>
#include <filesystem>
#include <sys/stat.h>

using TealConfig::PathFileName;

namespace TealProxy::Operations {

namespace fs = std::filesystem;
using ProxyFunctions::ParseArgumentsIfValid;
using ProxyFunctions::ProxyContext;

namespace {

// Names this unit in missing-member errors.
constexpr const char* kUnit = "FileDialog";
// Longest full name a saved file may have, so that it stays usable on every peer.
constexpr std::size_t kMaxFullNameLength = 254;

// The missing-member error names this unit. The home folder only decides whether an empty path
// falls back to the current folder.
std::string RequiredPath(JsonUtil::Value& args, const ProxyContext& context)
{
    return PathFromJson(JsonUtil::GetMember(args, "path", kUnit, __LINE__), context.HomeFolder());
}

// The error-code form makes any failure read as "not a folder" instead of throwing.
bool IsFolder(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// Any status failure, including a missing file, reads as not existing.
bool Exists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::status(path, error));
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is the number of code
// points. For example, "é" is the two bytes C3 A9 and counts once.
std::size_t CharacterCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string> Patterns(const JsonUtil::Value& args)
{
    std::vector<std::string> patterns;
    // A missing or non-array filter gives no patterns, and FileEntry then treats every name as
    // matching.
    if (const auto filter = args.find("filter"); filter != args.end() && filter->is_array()) {
        for (const JsonUtil::Value& pattern : *filter) {
            patterns.push_back(JsonUtil::TextArgument(pattern, "filter"));
        }
    }
    return patterns;
}

// The "expandedPath" array: without a home folder the root ("/") and the names below it; with one
// "" (the home folder) and the names of the path below it.
JsonUtil::Value ExpandedPath(const std::string& path, bool underHome)
{
    JsonUtil::Value expanded = JsonUtil::Value::array();
    const std::vector<std::string> elements = PathElements(path);
    const bool rooted = !underHome && fs::path(path).is_absolute();
    expanded.push_back(rooted ? std::string("/") : std::string());
    // Example: without a home folder, "/a/b" gives elements "/", "a", "b" and the reply ["/", "a",
    // "b"]. With a home folder, the same path gives ["", "a", "b"], because its "/" is skipped. A
    // relative "a" without a home folder gives ["", "a"].
    for (std::size_t i = rooted ? 1 : 0; i < elements.size(); ++i) {
        if (!(underHome && elements[i] == "/")) {
            expanded.push_back(elements[i]);
        }
    }
    return expanded;
}

// One entry of the listing, or none for an entry that is neither folder nor file, or that the
// filter leaves out. Links are followed; a dangling one is left out. A file the filter leaves out
// is not even examined (the listing's type of the entry tells it from a folder).
std::optional<JsonUtil::Value> FileEntry(const fs::directory_entry& listed,
                                         const std::vector<std::string>& patterns)
{
    const std::string name = listed.path().filename().string();
    const auto matches = [&] {
        return patterns.empty() || std::any_of(patterns.begin(), patterns.end(),
                                               [&](const std::string& p) { return WildcardMatch(p, name); });
    };
    const bool matched = matches();
    std::error_code error;
    // A name the filter misses is kept only if the listing says it is a folder, since folders are
    // shown regardless of the filter.
    if (!matched && !listed.is_directory(error)) {
        return std::nullopt;
    }
    struct stat info
    {
    };
    // stat follows links, so a dangling link fails here and is left out.
    if (::stat(listed.path().c_str(), &info) != 0) {
        return std::nullopt;
    }
    const bool folder = S_ISDIR(info.st_mode);
    // Only folders and regular files are shown, and a file must also have matched the filter.
    if (!folder && (!S_ISREG(info.st_mode) || !matched)) {
        return std::nullopt;
    }
    JsonUtil::Value entry = JsonUtil::Value::object();
    // This is a placeholder; ListFiles replaces it with the entry's position.
    entry["id"] = 0;
    entry["name"] = name;
    if (folder) {
        entry["size"] = "";
    } else {
        entry["size"] = static_cast<std::int64_t>(info.st_size);
    }
    entry["isFolder"] = folder;
    // The date is the modification time in whole seconds.
    entry["date"] = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    return entry;
}

} // namespace

std::string ListFiles(ProxyContext& context, const std::string& arguments)
{
    std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args) {
        return "";
    }
    const std::string path = RequiredPath(*args, context);
    const std::string full = UnderHome(context.HomeFolder(), path);
    // The guard runs on the joined path, before any check on the disk.
    Confine(full);

    JsonUtil::Value result = JsonUtil::Value::object();
    // The reply echoes the path as the browser sent it, not the joined one.
    result["path"] = path;
    result["expandedPath"] = ExpandedPath(path, !context.HomeFolder().empty());
    const std::vector<std::string> patterns = Patterns(*args);

    const fs::path root = fs::path(full).root_path();
    // A missing root is reported under the root's own name, before the folder itself is checked.
    if (!Exists(root.string())) {
        ProxyContext::ThrowError(ErrorCode::kFileOperation, PathFileName(root));
    }
    if (!IsFolder(full)) {
        ProxyContext::ThrowError(ErrorCode::kFileOperation, PathFileName(fs::path(full)));
    }
    JsonUtil::Value& files = result["files"] = JsonUtil::Value::array();
    std::error_code error;
    fs::directory_iterator it(full, error);
    // An iteration error ends the loop. The entries gathered so far are discarded when the error
    // below is raised.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        if (!Shown(*it)) {
            continue;
        }
        if (std::optional<JsonUtil::Value> entry = FileEntry(*it, patterns)) {
            (*entry)["id"] = files.size();
            files.push_back(std::move(*entry));
        }
    }
    if (error) {
        ProxyContext::ThrowError(ErrorCode::kFileOperation, PathFileName(fs::path(full)));
    }
    return JsonUtil::Write(result);
}

std::string ListFolders(ProxyContext& context, const std::string& arguments)
{
    std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args) {
        return "";
    }
    const std::string full = UnderHome(context.HomeFolder(), RequiredPath(*args, context));
    Confine(full);
    JsonUtil::Value folders = JsonUtil::Value::array();
    // No name is selected here, so the returned index is not needed.
    ListSubfolders(full, folders);
    return JsonUtil::Write(folders);
}

// Each level lists one folder's subfolders. "cur" is the index of the next folder on the path and
// "name" is that folder's name; the last level has neither.
std::string ExpandPath(ProxyContext& context, const std::string& arguments)
{
    std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args) {
        return "";
    }
    const std::string& home = context.HomeFolder();
    const std::string path = RequiredPath(*args, context);
    std::vector<std::string> elements = PathElements(path);
    JsonUtil::Value levels = JsonUtil::Value::array();
    std::string walked;
    bool drivesAdded = false;

    const auto addLevel = [&levels](const std::string& folder, const std::string* next) {
        JsonUtil::Value level = JsonUtil::Value::object();
        JsonUtil::Value& dir = level["dir"] = JsonUtil::Value::array();
        if (next != nullptr) {
            level["cur"] = ListSubfolders(folder, dir, *next);
            level["name"] = *next;
        } else {
            ListSubfolders(folder, dir);
        }
        levels.push_back(std::move(level));
    };

    const std::string full = UnderHome(home, path);
    Confine(full);
    if (!home.empty()) {
        // The path lies below the home folder: the walk starts there, never above it.
        if (!IsFolder(full) || !fs::path(full).is_absolute()) {
            return JsonUtil::Write(levels);
        }
        // With a home folder, the root element is dropped and the walk starts at home. No drives
        // level is added. The first level lists home, with the path's first name selected.
        std::erase(elements, "/");
        walked = home;
        drivesAdded = true;
        if (!elements.empty()) {
            addLevel(walked, &elements.front());
        }
    } else if (!IsFolder(path)) {
        return JsonUtil::Write(levels);
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        walked = JoinPathPair(walked, elements[i]);
        // Prefixes that are not listable (relative, or refused by the guard) add no level. The
        // walk still goes on extending them.
        if (!Listable(walked)) {
            continue;
        }
        if (!drivesAdded) {
            // The drives level comes just before the first listable folder, with that folder
            // marked as current.
            AddDrivesLevel(walked, levels);
            drivesAdded = true;
        }
        addLevel(walked, i + 1 < elements.size() ? &elements[i + 1] : nullptr);
    }
    // With no elements, only the walked folder itself is listed. Without a home folder, walked is
    // empty and not absolute, so the reply stays empty.
    if (elements.empty() && Listable(walked)) {
        addLevel(walked, nullptr);
    }
    return JsonUtil::Write(levels);
}

std::string LookupFolder(ProxyContext& context, const std::string& arguments)
{
    std::optional<JsonUtil::Value> args = ParseArgumentsIfValid(arguments);
    if (!args) {
        return "";
    }
    const std::string& home = context.HomeFolder();
    std::string path = UnderHome(home, RequiredPath(*args, context));
    Confine(path);
    // The optional folder name is first tried inside the path. If nothing exists there, the same
    // name is tried directly under home, or the inside candidate is kept when there is no home.
    // Each candidate passes the guard before it is checked.
    if (const auto folder = args->find("folder"); folder != args->end() && folder->is_string()) {
        const std::string name = JsonUtil::TextArgument(*folder, "folder");
        const std::string inside = JoinPathPair(path, name);
        Confine(inside);
        if (Exists(inside)) {
            path = inside;
        } else {
            path = home.empty() ? inside : JoinPathPair(home, name);
            Confine(path);
        }
    }
    if (!Exists(path)) {
        // A folder that does not exist answers "" instead of an object.
        return "";
    }
    JsonUtil::Value result = JsonUtil::Value::object();
    JsonUtil::Value& names = result["path"] = JsonUtil::Value::array();
    const std::vector<std::string> elements = PathElements(path);
    // The home folder's own elements are skipped so the reply names only what lies below it.
    // Example: home "/h" skips "/" and "h", so "/h/a/b" gives path ["a","b"], folder "b". When the
    // path is home itself, both "folder" and the path list are empty.
    const std::size_t skipped = home.empty() ? 0 : PathElements(home).size();
    std::string shown;
    std::string last;
    for (std::size_t i = skipped; i < elements.size(); ++i) {
        names.push_back(elements[i]);
        shown = JoinPathPair(shown, elements[i]);
        last = elements[i];
    }
    result["folder"] = last;
    result["pathName"] = shown;
    return JsonUtil::Write(result);
}

std::string DoesFileExist(ProxyContext& context, const std::string& arguments)
{
    JsonUtil::Value args = JsonUtil::Parse(arguments); // text that is not JSON fails the call
    if (args.is_null()) {
        return "";
    }
    const std::string path = RequiredPath(args, context);
    const JsonUtil::Value& fileName = JsonUtil::GetMember(args, "fileName", kUnit, __LINE__);
    const JsonUtil::Value& defaultExt = JsonUtil::GetMember(args, "defaultExt", kUnit, __LINE__);
    // Both members must be present, but only fileName has to be a string; a non-string fileName
    // answers "".
    if (!fileName.is_string()) {
        return "";
    }
    std::string name = JsonUtil::TextArgument(fileName, "fileName");
    // With limited access even an absolute path is taken below the home folder.
    const bool underHome = ProxyFunctions::LimitedFileAccess() || !fs::path(path).is_absolute();
    const auto fullName = [&] {
        std::string full = JoinPaths(underHome ? context.HomeFolder() : std::string(), path, name);
        Confine(full);
        return full;
    };
    // What the session is told of each name is kept for the save that follows: it then replaces only
    // the file the user was told of, and creates one only where the user was told of none.
    std::vector<LookedFile>& told = context.LookedFiles();
    // The list is emptied on each call, so it holds only the one or two names this call looked at.
    told.clear();
    std::string full = fullName();
    bool exists = Exists(full);
    told.push_back(LookAt(full));
    // The default extension is tried only when the bare name does not exist and has no dot. For
    // example, "report" with "txt" also checks "report.txt", and that name is both reported and
    // recorded.
    if (!exists && name.find('.') == std::string::npos && defaultExt.is_string()) {
        name += "." + JsonUtil::TextArgument(defaultExt, "defaultExt");
        full = fullName();
        exists = Exists(full);
        told.push_back(LookAt(full));
    }
    JsonUtil::Value result = JsonUtil::Value::object();
    result["path"] = path;
    result["fileExist"] = exists;
    result["fileName"] = name;
    // This tests the final name only, against Windows file-name rules.
    result["isLegalFilename"] = boost::filesystem::windows_name(name);
    // The limit applies to the full path, counted in characters, not bytes.
    result["pathTooLong"] = CharacterCount(full) > kMaxFullNameLength;
    return JsonUtil::Write(result);
}

} // namespace TealProxy::Operations
