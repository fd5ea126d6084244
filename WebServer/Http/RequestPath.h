// The checks every file request makes before a path built from a URL touches the file system:
// the components must name a file strictly below a non-empty root.
#pragma once

#include "platform/UniqueFd.h"

#include <string>
#include <vector>

namespace TealProxy::HttpServer {

// A component a file request accepts: not empty, not "." or "..", and without NUL or other
// control characters (bytes below 0x20 and 0x7f).
bool IsSafePathComponent(const std::string& component);

// Whether root is not empty, there is at least one component, every component is safe, and the
// normalised joined path still lies below the normalised root.
bool IsPathBelowRoot(const std::string& root, const std::vector<std::string>& components);

// readfile of the components below root, after IsPathBelowRoot. A refused path throws
// std::runtime_error "Refused path" before the file system is touched.
void ReadFileBelowRoot(std::string& contentType, std::ostream& out, const std::string& root,
                       const std::vector<std::string>& components);
// The same checks, then the file opened (OpenServedFile) rather than copied.
TealProxy::UniqueFd OpenFileBelowRoot(std::string& contentType, const std::string& root,
                                      const std::vector<std::string>& components);

} // namespace TealProxy::HttpServer
