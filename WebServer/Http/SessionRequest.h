// The request router: turns a request's path into components and serves it as a static file, the
// start page, or one of the verbs under "/zul/".
#pragma once

#include <ostream>

namespace dlib {
struct incoming_things;
struct outgoing_things;
} // namespace dlib

namespace TealProxy::HttpServer {

// Answers one request into out and response; every failure is thrown (HttpExceptImpl,
// ProxyException or a standard exception) for the HTTP server adapter to answer.
void SessionRequest(std::ostream& out, const dlib::incoming_things& request, dlib::outgoing_things& response);

} // namespace TealProxy::HttpServer
