/*
 * Guards the file writes a browser asks for when file access is limited: CheckBrowserWrite
 * resolves the target against the policy's base and refuses it when it is not a message-file kind
 * (if asked) or lies in one of the program's own folders, and CheckBrowserWriteKind refuses any
 * extension other than the one given. The own folders are gathered fresh on each check from the
 * engine's folders, the editor's data folder, the executable's folder, the document root, the
 * central schema repository, the policy's hidden folders and the configuration's folders. Every
 * path is resolved through links before comparing, and with unlimited access both checks return
 * without looking.
 */
#include "proxy/BrowserWrites.h"

#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/config/ConfigLoader.h"
#include "base/config/FolderSettings.h"
#include "formsengine/catalogue/DataFolders.h"
#include "platform/ModulePath.h"
#include "platform/PathInside.h"
#include "proxy/FileAccess.h"
#include "proxy/ProxyContext.h"
#include "proxy/json/ProxyError.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <vector>

using TealConfig::ConfigurationFilePath;
using TealConfig::ConfigurationStoreFolders;
using TealConfig::GetConfigString;

namespace TealProxy::ProxyFunctions {

namespace fs = std::filesystem;

namespace {

// Each char goes through unsigned char, as tolower needs for bytes above 127.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The path made absolute, its links resolved by the one path rule of every other check.
fs::path Resolved(const fs::path& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    // If making the path absolute fails, it is resolved as given.
    return Platform::ResolvedPath(error ? path : absolute);
}

std::vector<std::string> OwnFolders(const FileAccessPolicy& policy)
{
    const Forms::Engine::EngineFolders engine = Forms::Engine::CurrentFolders();
    // An entry can be empty (the central repository's default is ""); OwnFolderOf skips those.
    std::vector<std::string> folders{engine.tealData, engine.database, engine.schema, engine.shipped,
                                     ProxyContext::GetEditorDataFolder(),
                                     fs::path(Platform::GetModuleFilePath()).parent_path().string(),
                                     // What the server serves to anyone, and the engines' error texts.
                                     GetDocumentRoot(),
                                     // Its "repository.xml" adds and removes packages for everyone.
                                     GetConfigString(ConfigKeys::CentralSchemaRepository, "")};
    // The auto-recover and temporary folders, which no browser reaches at all.
    for (const fs::path& hidden : policy.hidden) {
        folders.push_back(hidden.string());
    }
    if (const std::string file = ConfigurationFilePath(); !file.empty()) {
        folders.push_back(fs::path(file).parent_path().string());
    }
    for (std::string& folder : ConfigurationStoreFolders()) {
        folders.push_back(std::move(folder));
    }
    return folders;
}

// The program's own folder the target lies in ("" when none).
std::string OwnFolderOf(const std::string& target, const FileAccessPolicy& policy)
{
    const fs::path path = Resolved(target);
    // An empty base means there is no browsers' area, so every own folder is checked as a whole.
    const fs::path homePath = policy.base.empty() ? fs::path() : Resolved(policy.base);
    for (const std::string& folder : OwnFolders(policy)) {
        if (folder.empty()) {
            continue;
        }
        const fs::path own = Resolved(folder);
        // Example: with base "/srv/teal/home" inside own folder "/srv/teal",
        // "/srv/teal/config.xml" is refused, while "/srv/teal/home/a.tlx" and "/srv/teal/sub/x"
        // pass, since only files directly in "/srv/teal" count.
        if (!homePath.empty() && Platform::PathLiesIn(homePath, own)) {
            // The browsers' area lies in it: only the folder's own files are the program's.
            if (path.parent_path() == own) {
                return own.string();
            }
        } else if (Platform::PathLiesIn(path, own)) {
            return own.string();
        }
    }
    return {};
}

} // namespace

bool IsMessageFileKind(const std::string& fileName)
{
    // The extension is compared in lower case, so "ORDER.TLX" counts; a name without an extension
    // gives "" and is not a message kind.
    static constexpr std::array<std::string_view, 5> kKinds = {".tlx", ".ad3", ".bin", ".vmf", ".xml"};
    const std::string extension = Lower(fs::path(fileName).extension().string());
    return std::find(kKinds.begin(), kKinds.end(), extension) != kKinds.end();
}

void CheckBrowserWrite(const std::string& target, bool messageKindOnly)
{
    const FileAccessPolicy policy = GetFileAccessPolicy();
    if (!policy.limited) {
        return;
    }
    // A relative target is taken against the policy's base before any check.
    const std::string absolute = AbsolutePath(target, policy.base.string());
    if (messageKindOnly && !IsMessageFileKind(absolute)) {
        RefuseFileAccess("a browser saves only message files: .tlx, .ad3, .bin, .vmf, .xml", target);
    }
    // The first matching own folder, in OwnFolders' order, is the one quoted in the refusal.
    if (const std::string own = OwnFolderOf(absolute, policy); !own.empty()) {
        RefuseFileAccess("the path lies in one of the program's own folders", target, ": \"" + own + "\"");
    }
}

void CheckBrowserWriteKind(const std::string& target, const std::string& extension, const std::string& kind)
{
    if (!LimitedFileAccess()) {
        return;
    }
    // Both sides are lowered so ".XML" matches ".xml"; the extension given must include its dot,
    // as fs::path::extension returns it.
    if (Lower(fs::path(target).extension().string()) != Lower(extension)) {
        RefuseFileAccess("a browser saves " + kind + " only as " + extension + " files", target);
    }
}

} // namespace TealProxy::ProxyFunctions
