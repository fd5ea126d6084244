// The folder entries of the file dialog's tree: {"folder": name, "hasSubfolder": bool} per
// sub-folder, in the order the file system lists them, and the top level of places to start from
// (what drives are elsewhere). Entries that cannot be examined are left out; a folder that cannot
// be read as a whole raises error 50014 naming it.
#pragma once

#include "proxy/json/JsonUtil.h"

#include <optional>
#include <string>

namespace TealProxy::Operations {

// Appends one entry per sub-folder of the path (links to folders included) and answers the
// position of the one named `select` (an exact name first, else one equal without regard to case,
// the last such), or -1. Nothing is appended for a path that is not a folder.
int ListSubfolders(const std::string& path, JsonUtil::Value& target,
                   const std::optional<std::string>& select = std::nullopt);

// Whether the path is a folder holding at least one folder; false on any failure.
bool HasSubfolder(const std::string& path);

// Appends the level of starting places: "/", the user's home folder, the editor data folder and
// mounted removable and network file systems; with limited file access the allowed folders
// instead. Each has "hasSubfolder" true without a look inside (a dead network mount must not
// hang the dialog). "cur" is the position of the place equal to `first`, added at the end when
// it is not among them.
void AddDrivesLevel(const std::string& first, JsonUtil::Value& levels);

} // namespace TealProxy::Operations
