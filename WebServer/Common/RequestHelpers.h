// What an incoming HTTP request says about the browser: its language, its address and its browser
// family. Whether it may be served is decided in WebServer/Access/AccessRules.h.
#pragma once

#include <string>

namespace dlib {
struct incoming_things;
}

namespace TealProxy::HttpServer {

// The query entry "language" when present (even empty), else the "Accept-Language" header, else "".
std::string RequestLanguage(const dlib::incoming_things& request);

// For logging: the address "X-Forwarded-For" names (its first entry, trimmed, without a port), else
// the peer address. The header is the client's own claim: never decide access by this text.
std::string ClientAddress(const dlib::incoming_things& request);

// Whether "User-Agent" (a query entry of that name first, else the header) contains "MSIE".
bool IsInternetExplorer(const dlib::incoming_things& request);

} // namespace TealProxy::HttpServer
