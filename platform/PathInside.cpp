/*
 * Decides folder containment by comparing lexically normalised path components one by one;
 * ResolvedPathLiesIn first makes both paths absolute and resolves their links, falling back to the
 * lexical form, and only then compares.
 */
#include "platform/PathInside.h"

#include <system_error>

namespace Platform {

namespace fs = std::filesystem;

bool PathLiesIn(const fs::path& path, const fs::path& folder)
{
    if (folder.empty()) {
        return false;
    }
    const fs::path inner = path.lexically_normal();
    const fs::path outer = folder.lexically_normal();
    auto p = inner.begin();
    // Each folder component must match the path's component in turn: "/data/shared" against
    // "/data/shared-x" fails at the last step, because "shared" differs from "shared-x".
    for (auto f = outer.begin(); f != outer.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == outer.end()) {
            break; // the trailing separator of "a/b/"
        }
        if (p == inner.end() || *p != *f) {
            return false;
        }
    }
    return true;
}

fs::path ResolvedPath(const fs::path& path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

bool ResolvedPathLiesIn(const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty()) {
        return false;
    }
    std::error_code error;
    const fs::path absolutePath = fs::absolute(path, error);
    const fs::path absoluteFolder = fs::absolute(folder, error);
    return PathLiesIn(ResolvedPath(absolutePath), ResolvedPath(absoluteFolder));
}

} // namespace Platform
