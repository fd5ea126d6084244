// A file request that fails for want of descriptors or memory, told from a file that is not there:
// the one rule every road that serves a file follows before it answers "no file".
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace TealProxy::HttpServer {

// Ends a file request that failed for want of descriptors or memory (the process's or the system's:
// std::bad_alloc, or a std::system_error with EMFILE, ENFILE or ENOMEM) with 503 and says so in the
// log: the file is there, and the browser may try again. Returns for any other failure, which is the
// file's own (missing, refused, not a regular file). `names` are the file's path components.
void RefuseIfShortOfResources(const std::exception& error, const std::vector<std::string>& names);

} // namespace TealProxy::HttpServer
