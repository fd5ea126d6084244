// The request router: turns a request's path into components and serves it as a static file, the
// start page, or one of the verbs under "/zul/".
#pragma once

#include <memory>
#include <ostream>

namespace dlib {
struct incoming_things;
struct outgoing_things;
} // namespace dlib

namespace TealProxy::HttpServer {

// Answers one request into out and response; every failure is thrown (HttpExceptImpl,
// ProxyException or a standard exception) for the HTTP server adapter to answer.
void SessionRequest(std::ostream& out, const dlib::incoming_things& request, dlib::outgoing_things& response);

class Session;

// The session an upload names, before its body is read: the request is checked as the router
// checks it (Host, another site's page, the session's id and key; not its incarnation) and
// refused by the same exceptions.
std::shared_ptr<Session> UploadTarget(const dlib::incoming_things& request);

} // namespace TealProxy::HttpServer
