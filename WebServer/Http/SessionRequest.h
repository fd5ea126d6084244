// The request router: turns a request's path into components and serves it as a static file, the
// start page, or one of the verbs under "/zul/".
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace dlib {
struct incoming_things;
struct outgoing_things;
} // namespace dlib

namespace TealProxy::HttpServer {

class CallAdmission;
class Session;

// Answers one request into out and response; every failure is thrown (HttpExceptImpl,
// ProxyException or a standard exception) for the HTTP server adapter to answer. admission: what
// the request was let in with, handed to every session function that waits or answers from the
// engine (an engine's answer passes through it to the client as it arrives).
void SessionRequest(std::ostream& out, const dlib::incoming_things& request, dlib::outgoing_things& response,
                    CallAdmission& admission);

// The components of a request target's path as the router routes them: the path without its
// query, decoded, its blanks at both ends trimmed when a query follows. Whatever decides by the
// route (an upload's slot) reads it here, so no spelling reaches a verb past its bounds.
std::vector<std::string> RoutedComponents(const std::string& target);

// A request's route as the router takes it: the components of its path, and where its verb stands.
struct Route
{
    std::vector<std::string> components; // RoutedComponents of the target
    // The verb's index: after "zul", behind the folders a page below the document root may put in
    // front of it (its Referer tells which); 0 when the request names no verb (a malformed path,
    // the start page or a file).
    std::size_t verb = 0;
    std::string Verb() const { return verb == 0 ? std::string() : components[verb]; }
};

// The one decision of which verb a request names: the router dispatches on it, and the connection
// takes an upload's body and checks its session by it.
Route RouteOf(const dlib::incoming_things& request);

// Whether the router takes the request for an upload ("upload" or "uploadConfigurationPackage").
bool IsUploadRoute(const Route& route);

// The session an upload names, before its body is read: the request is checked as the router
// checks it (Host, another site's page, the session's id and key; not its incarnation; for a
// configuration package, whether browsers may import one) and refused by the same exceptions.
std::shared_ptr<Session> UploadTarget(const dlib::incoming_things& request);

} // namespace TealProxy::HttpServer
