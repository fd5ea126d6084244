// The Content-Type texts of the front end and the table that maps a served file's extension to
// its Content-Type.
#pragma once

#include <string>

namespace TealProxy::HttpServer {

inline constexpr char CharsetUtf8[] = "; charset=utf-8";
inline constexpr char ContentTypeHtml[] = "text/html";
inline constexpr char ContentTypeJson[] = "application/json; charset=utf-8";
inline constexpr char ContentTypeText[] = "text/plain; charset=utf-8";
inline constexpr char ContentTypeOctetStream[] = "application/octet-stream";

// The Content-Type for an extension without its dot ("html", "png"); the lookup is exact, so "PNG"
// and unknown extensions get ContentTypeText. Safe from any number of threads.
std::string ContentTypeFor(const std::string& extension);

} // namespace TealProxy::HttpServer
