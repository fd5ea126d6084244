/*
 * Reads from a request the browser's language and whether it is Internet Explorer. In both cases a
 * query entry, when present, is preferred over the matching header.
 */
#include "WebServer/Common/RequestHelpers.h"

#include <dlib/server/server_http.h>

namespace TealProxy::HttpServer {

std::string RequestLanguage(const dlib::incoming_things& request)
{
    if (const auto query = request.queries.find("language"); query != request.queries.end()) {
        return query->second;
    }
    if (const auto header = request.headers.find("Accept-Language"); header != request.headers.end()) {
        return header->second;
    }
    return {};
}

bool IsInternetExplorer(const dlib::incoming_things& request)
{
    const auto query = request.queries.find("User-Agent");
    if (query != request.queries.end()) {
        // A present query entry decides alone: if it lacks "MSIE", the header is not consulted.
        return query->second.find("MSIE") != std::string::npos;
    }
    const auto header = request.headers.find("User-Agent");
    return header != request.headers.end() && header->second.find("MSIE") != std::string::npos;
}

} // namespace TealProxy::HttpServer
