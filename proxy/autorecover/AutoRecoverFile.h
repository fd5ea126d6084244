// The auto-recover copy of the session's document: a file in the auto-recover folder named after
// the document and the session, rewritten after changes and removed when the document is replaced.
#pragma once

#include <string>
#include <utility>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// folder/<stem of name>(<tag>)<extension>, or folder/<stem>(<tag>)(<n>)<extension> with the first
// n = 1, 2, ... for which nothing exists yet. Only the last component of name is used, so the file
// always lies in folder; an empty, "." or ".." name stands for "default.tlx".
std::string UniqueFilePath(const std::string& folder, const std::string& name, const std::string& extension,
                           const std::string& tag);

// False for an empty path; otherwise whether a file was removed. Errors are not raised.
bool RemoveFileIfNamed(const std::string& path);

// Writes the document to its auto-recover file when it changed since the last save or delete:
// ".xml" when it has a parse tree (which the save keeps), else ".tlx". Gives (path, true): "" when
// nothing was written. A failed save is logged ("Unable to save auto recover file: <name>. (<why> )")
// and leaves the changed flag set, so the next interval tries again; its answer names no file.
std::pair<std::string, bool> SaveAutoRecoverFile(ProxyContext& context, const std::string& sessionId);

} // namespace TealProxy::ProxyFunctions
