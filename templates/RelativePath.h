// Custom files of user templates are stored relative to the editor's data folder, so that a data
// folder can move as a whole.
#pragma once

#include <string>

namespace TealProxy::Templates {

// The absolute file path relative to the base folder, both taken with symbolic links resolved as
// far as they exist: "./" when they are the same folder, "../" for every base component the file
// does not share, then the file's remaining components joined by "/". An empty base, or a path
// that is not absolute, gives the file path unchanged. Never throws for a missing file.
std::string MakeRelativePath(const std::string& file, const std::string& base);

} // namespace TealProxy::Templates
