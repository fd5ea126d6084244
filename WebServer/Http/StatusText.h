// The reason phrase of an answer's status line: dlib writes "OK" unless it is told another.
#pragma once

#include <string>

namespace TealProxy::HttpServer {

// The standard phrase of an HTTP status ("Not Found" for 404), "Application Error" for the API's
// own 472, and "Error" for a status HTTP does not name.
std::string StatusText(unsigned short status);

} // namespace TealProxy::HttpServer
