// The request router: turns a request's path into components and serves it as a static file, the
// start page, or one of the verbs under "/zul/".
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace dlib {
struct incoming_things;
struct outgoing_things;
} // namespace dlib

namespace TealProxy::HttpServer {

// Answers one request into out and response; every failure is thrown (HttpExceptImpl,
// ProxyException or a standard exception) for the HTTP server adapter to answer.
void SessionRequest(std::ostream& out, const dlib::incoming_things& request, dlib::outgoing_things& response);

class Session;

// The components of a request target's path as the router routes them: the path without its
// query, decoded, its blanks at both ends trimmed when a query follows. Whatever decides by the
// route (an upload's slot) reads it here, so no spelling reaches a verb past its bounds.
std::vector<std::string> RoutedComponents(const std::string& target);

// The session an upload names, before its body is read: the request is checked as the router
// checks it (Host, another site's page, the session's id and key; not its incarnation; for a
// configuration package, whether browsers may import one) and refused by the same exceptions.
std::shared_ptr<Session> UploadTarget(const dlib::incoming_things& request);

} // namespace TealProxy::HttpServer
