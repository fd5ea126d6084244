// What an incoming HTTP request says about the browser: its language and its browser family. Whether
// it may be served, and the client address it counts for, are decided in WebServer/Access/AccessRules.h.
#pragma once

#include <string>

namespace dlib {
struct incoming_things;
}

namespace TealProxy::HttpServer {

// The query entry "language" when present (even empty), else the "Accept-Language" header, else "".
std::string RequestLanguage(const dlib::incoming_things& request);

// Whether "User-Agent" (a query entry of that name first, else the header) contains "MSIE".
bool IsInternetExplorer(const dlib::incoming_things& request);

} // namespace TealProxy::HttpServer
