// The program's HTTP server: dlib's server_http with one request callback that hands every request
// to the router and turns what escapes it into a status, a Content-Type and a body.
#pragma once

#include <dlib/server/server_http.h>
#include <functional>
#include <ostream>
#include <string>

namespace TealProxy::HttpServer {

// The largest request body the server reads (uploaded configuration packages can be big).
inline constexpr unsigned long kMaxContentLength = 256UL * 1024 * 1024;

// What answers a request: writes the body into the stream, sets status and headers, or throws.
using RequestHandler = std::function<void(std::ostream& out, const dlib::incoming_things& request,
                                          dlib::outgoing_things& response)>;

// Runs handler and maps its exceptions: HttpExceptImpl -> its status with its text;
// ProxyException -> 472 with the JSON error object (logged at debug level 2 and up); any other
// exception -> 500 with its text, logged. On an error the body written so far is dropped, headers
// set before stay, Content-Type is replaced.
std::string AnswerRequest(const RequestHandler& handler, const dlib::incoming_things& request,
                          dlib::outgoing_things& response);

class WebServer : public dlib::server_http
{
public:
    // Raises the body limit to kMaxContentLength and routes dlib's own log lines to the program log.
    WebServer();

private:
    const std::string on_request(const dlib::incoming_things& request,
                                 dlib::outgoing_things& response) override;
};

} // namespace TealProxy::HttpServer
