// The server-side file dialog: the browser's open, save and browse dialogs show this machine's
// folders through these operations. Paths are taken below the session's home folder when it has
// one; with limited file access every path passes the path guard (error 50028) first. Argument
// text that is not JSON answers "" (doesFileExist: the call fails); a missing required member
// raises the missing-member error naming FileDialog.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {
class ProxyContext;
}

namespace TealProxy::Operations {

// {"path", "filter"?} -> {"path", "expandedPath", "files": [{"id","name","size","isFolder","date"}]}
std::string ListFiles(ProxyFunctions::ProxyContext& context, const std::string& arguments);
// {"path"} -> [{"folder","hasSubfolder"}]
std::string ListFolders(ProxyFunctions::ProxyContext& context, const std::string& arguments);
// {"path"} -> [levels {"dir", "cur"?, "name"?}] from the starting places down to the folder
std::string ExpandPath(ProxyFunctions::ProxyContext& context, const std::string& arguments);
// {"path", "folder"?} -> {"path": [names], "folder", "pathName"}, or "" when it does not exist
std::string LookupFolder(ProxyFunctions::ProxyContext& context, const std::string& arguments);
// {"path","fileName","defaultExt"} -> {"path","fileExist","fileName","isLegalFilename","pathTooLong"};
// what it told of each name it looked at is kept in the context (LookedFiles) for the next save.
std::string DoesFileExist(ProxyFunctions::ProxyContext& context, const std::string& arguments);

} // namespace TealProxy::Operations
