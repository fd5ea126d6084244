/*
 * Turns an absolute file path into a path relative to a base folder by comparing their normalised
 * components.
 */
#include "templates/RelativePath.h"

#include <filesystem>
#include <vector>

namespace TealProxy::Templates {

namespace fs = std::filesystem;

namespace {

// The components after the root, without empty or "." ones.
std::vector<std::string> Components(const fs::path& path)
{
    std::vector<std::string> parts;
    // relative_path drops the root, so "/data/x" gives the components "data" and "x".
    for (const fs::path& part : path.relative_path()) {
        const std::string text = part.string();
        if (!text.empty() && text != ".") {
            parts.push_back(text);
        }
    }
    return parts;
}

} // namespace

std::string MakeRelativePath(const std::string& file, const std::string& base)
{
    const fs::path filePath(file);
    if (base.empty() || !filePath.is_absolute()) {
        return file;
    }
    const fs::path resolvedFile = fs::weakly_canonical(filePath).lexically_normal();
    // The base may be relative and is made absolute against the current directory first.
    const fs::path resolvedBase = fs::weakly_canonical(fs::absolute(base)).lexically_normal();
    const std::vector<std::string> fileParts = Components(resolvedFile);
    const std::vector<std::string> baseParts = Components(resolvedBase);
    if (fileParts == baseParts) {
        return "./";
    }
    std::size_t shared = 0;
    // With base /data/editor and file /data/forms/a.xml one component is shared, giving
    // "../forms/a.xml"; a file above the base, such as /data for /data/editor/sub, gives "../../"
    // alone.
    while (shared < fileParts.size() && shared < baseParts.size() && fileParts[shared] == baseParts[shared]) {
        ++shared;
    }
    std::string relative;
    for (std::size_t i = shared; i < baseParts.size(); ++i) {
        relative += "../";
    }
    for (std::size_t i = shared; i < fileParts.size(); ++i) {
        relative += fileParts[i];
        if (i + 1 < fileParts.size()) {
            relative += "/";
        }
    }
    return relative;
}

} // namespace TealProxy::Templates
