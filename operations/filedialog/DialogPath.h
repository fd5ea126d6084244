// How the file dialog turns the browser's "path" argument into a folder of this machine, and the
// confinement every such folder passes when file access is limited: then each path is taken below
// the session's home folder and must stay inside the folders the path guard allows, links resolved.
#pragma once

#include "proxy/json/JsonUtil.h"

#include <filesystem>
#include <string>
#include <vector>

namespace TealProxy::ProxyFunctions {
class ProxyContext;
}

namespace TealProxy::Operations {

// A non-empty array: its texts joined with "/" (empty ones skipped); a non-empty string: that
// text; anything else: the current folder when there is no home folder, else "".
std::string PathFromJson(const JsonUtil::Value& value, const std::string& homeFolder);

// The names a path consists of, in order: "/" first for an absolute path; empty names dropped.
std::vector<std::string> PathElements(const std::string& path);

// The path below the home folder (joined as text, so an absolute path cannot leave it); the path
// itself when there is no home folder.
std::string UnderHome(const std::string& homeFolder, const std::string& path);

// With limited file access, raises error 50028 for a path the guard refuses; else nothing.
void Confine(const std::string& path);
// Whether the dialog may show what the folder holds: an absolute path, inside the allowed
// folders when access is limited.
bool Listable(const std::string& path);
// Whether an entry of a listed folder is shown: with limited file access only an entry a checked
// path may reach, so a link only when it leads to an allowed place, and no hidden folder (the
// auto-recover and temporary folders) at all.
bool Shown(const std::filesystem::directory_entry& entry);

} // namespace TealProxy::Operations
