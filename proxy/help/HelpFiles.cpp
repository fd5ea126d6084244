/*
 * Answers the browser's help operations from the current document and the shared data folder.
 * GetHelpFile looks up a help text in the context's help map under the map's mutex, and falls back
 * to the placeholder page when the text is not there. GetHelpPath parses the JSON arguments, finds
 * the element through the parse-tree search and asks the document for its help file. HelpUri then
 * turns that file into a URI below the shared data folder, with session parts added when help is
 * protected. GetSharedDataFolder caches the folder behind a static mutex, and
 * RegisterHelpOperations binds the three operation names in the table.
 */
#include "proxy/help/HelpFiles.h"

#include "base/config/DataFolder.h"
#include "base/log/ProgramLog.h"
#include "proxy/FileAccess.h"
#include "proxy/ProxyContext.h"
#include "proxy/document/ProxyDocument.h"
#include "proxy/help/HelpGeneration.h"
#include "proxy/tree/ParseTreeSearch.h"
#include "proxy/tree/TreeSearchOper.h"

#include <algorithm>
#include <boost/algorithm/string/case_conv.hpp>
#include <filesystem>
#include <mutex>
#include <stdexcept>

using TealConfig::GetDataFolderPath;

namespace TealProxy::ProxyFunctions {

namespace fs = std::filesystem;

namespace {

// Set number that GetHelpPath answers with the uri "UnrecognisedSet" instead of a file URI.
constexpr int kUnrecognisedSet = 995;

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

std::string GetSharedDataFolder()
{
    // Function-local statics: the lock stops concurrent first callers from filling the folder at
    // the same time, and an empty result is fetched again on the next call because the test is
    // folder.empty().
    static std::mutex mutex;
    static std::string folder;
    std::lock_guard lock(mutex);
    if (folder.empty()) {
        folder = GetDataFolderPath();
        // Drops at most one trailing ".", e.g. "/data/TEALData/." becomes "/data/TEALData/".
        if (!folder.empty() && folder.back() == '.') {
            folder.pop_back();
        }
    }
    return folder;
}

std::string HelpUri(const std::string& helpFile, const std::string& sharedFolder,
                    const std::string& sessionParts)
{
    std::string prefix = sharedFolder;
    // Strips trailing separators but keeps a lone root, so "/data/" compares as "/data" while "/"
    // stays "/".
    while (prefix.size() > 1 && IsSeparator(prefix.back())) {
        prefix.pop_back();
    }
    // helpFile must be strictly longer, match the prefix case-insensitively, and continue with a
    // separator, so "/data" matches "/data/x" but not "/database/x"; the last test also accepts a
    // prefix that itself ends in a separator, such as the root "/".
    const bool inside = !prefix.empty() && helpFile.size() > prefix.size() &&
                        boost::algorithm::to_lower_copy(helpFile.substr(0, prefix.size())) ==
                            boost::algorithm::to_lower_copy(prefix) &&
                        (IsSeparator(helpFile[prefix.size()]) || IsSeparator(prefix.back()));
    if (!inside) {
        ProgramLog::Log("helpPathPrefix not prefix of helpPath. helpPath: " + helpFile +
                        ", helpPathPrefix: " + sharedFolder);
        return "";
    }
    // E.g. "C:\\Data\\help\\x.html" under "c:\\DATA" leaves "\\help\\x.html", which becomes
    // "/help/x.html" and then "help/x.html".
    std::string rest = helpFile.substr(prefix.size());
    std::replace(rest.begin(), rest.end(), '\\', '/');
    rest.erase(0, rest.find_first_not_of('/'));
    return "zul/help/" + sessionParts + rest;
}

std::string GetHelpFile(ProxyContext& context, const std::string& arguments)
{
    // Without a document the answer is "", not the placeholder, and the map is never touched.
    if (!context.CurrentDocument()) {
        return "";
    }
    {
        const auto& help = context.HelpMap();
        // Generation threads fill this map, so every read holds its mutex.
        std::lock_guard lock(help->mutex);
        const auto found = help->pages.find(arguments);
        if (found != help->pages.end()) {
            return found->second;
        }
    }
    // A page that is not in the map, for example while generation still runs, gets the placeholder
    // page.
    return HelpPlaceholderMessage();
}

std::string GetHelpPath(ProxyContext& context, const std::string& arguments)
{
    const auto& document = context.CurrentDocument();
    if (!document) {
        return "";
    }
    JsonUtil::Value args;
    try {
        // Malformed JSON gives "" rather than an error; a missing "path" member is left to
        // GetMemberConst below.
        args = JsonUtil::Parse(arguments);
    } catch (const std::invalid_argument&) {
        return "";
    }
    const JsonUtil::Value& path = JsonUtil::GetMemberConst(args, "path", "HelpPath", __LINE__);
    FindNodeOper found;
    ParseTreeSearch search;
    // A failed search and a match without a node both count as no help.
    if (!search.Find(document->Root(), path, &found) || found.node == nullptr) {
        return "";
    }
    JsonUtil::Value reply = JsonUtil::Value::object();
    if (found.node->GetType() == Forms::Engine::kMtfSet && found.node->GetSetNumber() == kUnrecognisedSet) {
        JsonUtil::SetString(reply, "uri", "UnrecognisedSet");
        return JsonUtil::Write(reply);
    }
    fs::path helpFile = document->GetHelpFilePath(found.node);
    if (helpFile.empty()) {
        // No help file for this element: logged like any file outside the shared data folder.
        return HelpUri("", GetSharedDataFolder(), "");
    }
    // A relative help path is resolved against the home folder and normalised before the prefix
    // test.
    if (!helpFile.has_root_name() && !helpFile.has_root_directory()) {
        helpFile = fs::path(AbsolutePath(helpFile.string(), context.HomeFolder())).lexically_normal();
    }
    std::string sessionParts;
    if (context.HelpProtected()) {
        // With protection all three arguments are required, and each is followed by "/", e.g.
        // "1/K/2/".
        for (const char* name : {"SessionId", "SessionKey", "IncarnationNo"}) {
            sessionParts += JsonUtil::RequiredString(args, name, "HelpPath", __LINE__) + "/";
        }
    }
    const std::string uri =
        HelpUri(helpFile.string(), fs::path(GetSharedDataFolder()).string(), sessionParts);
    // HelpUri has already logged a file that lies outside the shared folder; the caller only gets
    // "".
    if (uri.empty()) {
        return "";
    }
    JsonUtil::SetString(reply, "uri", uri);
    return JsonUtil::Write(reply);
}

void RegisterHelpOperations(OperationTable& table)
{
    // Each name maps to a handler that takes the context and the raw argument string; the
    // placeholder handler ignores both.
    table.Set("getHelpFile", &GetHelpFile);
    table.Set("getHelpPath", &GetHelpPath);
    table.Set("getHelpPlaceholderMessage",
              [](ProxyContext&, const std::string&) { return HelpPlaceholderMessage(); });
}

} // namespace TealProxy::ProxyFunctions
