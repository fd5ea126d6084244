// The program's HTTP server: dlib's server_http with one request callback that hands every request
// to the router and turns what escapes it into a status, a Content-Type and a body.
#pragma once

#include "WebServer/Access/ClientShares.h"
#include "WebServer/Http/ConnectionDeadlines.h"

#include <dlib/server/server_http.h>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace TealProxy::HttpServer {

class Admission;
class ArrivalWindow;
class Session;
struct AnswerFile;
struct SendLimits;

// The largest request body the server reads (uploaded configuration packages can be big; uploads
// are written to a file as they arrive, other bodies are held in memory).
inline constexpr unsigned long kMaxContentLength = 256UL * 1024 * 1024;

// What answers a request: writes the body into the stream, sets status and headers, or throws.
using RequestHandler = std::function<void(std::ostream& out, const dlib::incoming_things& request,
                                          dlib::outgoing_things& response)>;

// The text of every failure answer (status 5xx but 503), followed by the reference that its log
// line carries along with the failure's own text.
inline constexpr const char* kServerFailureText =
    "Unexpected error from server. Please check the application log file. Reference: ";

// Runs handler and maps its exceptions: HttpExceptImpl -> its status with its text (an
// ExplainedFailure's answer keeps its message, followed by " Reference: " and the reference);
// ProxyException -> 472 with the JSON error object (logged at debug level 2 and up); any other
// exception -> 500, logged. Then any answer with a failure status (5xx but 503, whether thrown or
// set by the handler) gets kServerFailureText and a new reference as its text, and the text it
// would have had goes to the log with that reference. On an error the body written so far is
// dropped, headers set before stay, Content-Type is replaced.
std::string AnswerRequest(const RequestHandler& handler, const dlib::incoming_things& request,
                          dlib::outgoing_things& response);

// Makes text the answer's body. When out is the body stream of AnswerRequest and nothing was
// written to it yet, the text is moved in and reaches the answer without a copy (a queued answer a
// keep-alive poll takes); otherwise it is written to out.
void WriteBody(std::ostream& out, std::string&& text);

// The body of a request must arrive at least this fast (bytes a second) on top of the request time,
// and an answer must drain at least this fast.
inline constexpr unsigned long kMinimumBodyRate = 64UL * 1024;
// Connections whose answers are being sent, watched for their drain (the waiting connections'
// share bounds them below this).
inline constexpr std::size_t kMaxSendingConnections = 1000;

class WebServer : public dlib::server_http
{
public:
    // Raises the body limit to kMaxContentLength and the connections to those CurrentConnectionPlan()
    // serves, and routes dlib's own log lines to the program log; an accept() that fails for want of
    // descriptors or memory leaves its connection waiting instead of ending the server (AcceptGuard).
    WebServer();
    // Ends the connections before the deadlines that watch them.
    ~WebServer() override;

private:
    // One connection, one request: its head must arrive within Server/RequestTimeout and its body
    // keep arriving at kMinimumBodyRate after that, else the connection is closed. A head that
    // cannot be read (a malformed or repeated Content-Length among them) answers 400; an upload
    // whose session the router would refuse is answered so, and one beyond Server/MaxUploads at
    // once answers 503, both before its body is read. An upload's body goes to a file as it
    // arrives (ReceiveUploadBody), never into the request record, within Server/MaxUploadTime of
    // the connection's start; the connection is shut down when the upload's session ends
    // meanwhile, and one that ends before its Content-Length answers 400. Any other body is read into memory
    // as it arrives, under Server/MaxBodyMemory for all of them: 413 when longer than that, 503 when it does
    // not fit beside the bodies in flight. Once its body is read the request is let in (Admission)
    // or answered 503 before any of it runs. The answer is sent by SendAnswer, never refused, or
    // an engine's answer by PassingAnswer as it arrives: it must drain at kMinimumBodyRate in
    // every stretch of the request time, else the connection is closed. What escapes is answered
    // as AnswerRequest answers it.
    void on_connect(std::istream& in, std::ostream& out, const std::string& foreignIp,
                    const std::string& localIp, unsigned short foreignPort, unsigned short localPort,
                    dlib::uint64 connectionId) override;
    // One connection's request while it is served (WebServer.cpp).
    struct Connection;
    void ServeConnection(std::istream& in, std::ostream& out, const std::string& foreignIp,
                         const std::string& localIp, unsigned short foreignPort, unsigned short localPort,
                         dlib::uint64 connectionId);
    // Reads the head and checks the peer: false once the request is answered (refused).
    bool ReadHead(Connection& connection);
    // Keeps the connection's deadline at the body's arrival rate, and no later than `ends`.
    std::function<void(unsigned long)> BodyProgress(const Connection& connection, ArrivalWindow& arrival,
                                                    ConnectionDeadlines::Clock::time_point ends);
    // The session an upload works for, when it may send its body now: its session is there (else
    // it is answered as the router answers), and its address has an upload slot (taken into
    // `slot`) and the disk for it (else 503). Null once it is answered.
    std::shared_ptr<Session> UploadMayStart(Connection& connection, Access::ClientShare& slot);
    // An upload: once UploadMayStart lets it, its body is received into a file, then it is let in
    // and routed. False once it is answered (refused) or its connection ended.
    bool RouteUpload(Connection& connection, Admission& admission);
    // Any other request: its body is read into memory under the memory for bodies, then it is let
    // in and routed. False once it is answered (refused) or its connection ended.
    bool RouteRequest(Connection& connection, Admission& admission);
    // Frees the request's body and sends the routed answer (the file a file request handed over);
    // nothing when an engine's answer passed through already.
    void SendRouted(Connection& connection, Admission& admission, std::optional<AnswerFile> file,
                    const SendLimits& limits);
    const std::string on_request(const dlib::incoming_things& request,
                                 dlib::outgoing_things& response) override;

    std::unique_ptr<ConnectionDeadlines> deadlines_;
    std::unique_ptr<ConnectionDeadlines> sending_;
};

} // namespace TealProxy::HttpServer
