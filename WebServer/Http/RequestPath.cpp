/*
 * Guards file requests whose path comes from a URL. Each component is first checked on its own,
 * then joined onto the root as text. The joined path must lie strictly below the root. Only then
 * do readfile or OpenServedFile run, with the last component passed as the file's name. Both
 * serving functions share the one check, and a refused path throws before the file system is
 * touched.
 */
#include "WebServer/Http/RequestPath.h"

#include "WebServer/Common/FileServing.h"
#include "platform/PathInside.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace TealProxy::HttpServer {

bool IsSafePathComponent(const std::string& component)
{
    if (component.empty() || component == "." || component == "..") {
        return false;
    }
    // Each byte is tested as unsigned, so a UTF-8 byte such as 0xC3 passes while 0x1F and 0x7F are
    // refused.
    return std::none_of(component.begin(), component.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

bool IsPathBelowRoot(const std::string& root, const std::vector<std::string>& components)
{
    // An empty component list is refused here, which keeps components.back() in both callers from
    // ever running on an empty vector.
    if (root.empty() || components.empty() ||
        !std::all_of(components.begin(), components.end(), IsSafePathComponent)) {
        return false;
    }
    // The components are joined as text, so an absolute component can never replace the root.
    std::string joined = root;
    for (const std::string& component : components) {
        joined += '/';
        joined += component;
    }
    // Strictly below: the root itself is no file to serve.
    return Platform::PathLiesIn(joined, root) && !Platform::PathLiesIn(root, joined);
}

void ReadFileBelowRoot(std::string& contentType, std::ostream& out, const std::string& root,
                       const std::vector<std::string>& components)
{
    if (!IsPathBelowRoot(root, components)) {
        throw std::runtime_error("Refused path");
    }
    readfile(contentType, out, root, components, components.back());
}

TealProxy::UniqueFd OpenFileBelowRoot(std::string& contentType, const std::string& root,
                                      const std::vector<std::string>& components)
{
    if (!IsPathBelowRoot(root, components)) {
        throw std::runtime_error("Refused path");
    }
    return OpenServedFile(contentType, root, components, components.back());
}

} // namespace TealProxy::HttpServer
