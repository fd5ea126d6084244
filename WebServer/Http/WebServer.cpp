#include "WebServer/Http/WebServer.h"

#include "WebServer/Access/AccessRules.h"
#include "WebServer/Access/ServerShares.h"
#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Common/TextHelpers.h"
#include "WebServer/Http/Admission.h"
#include "WebServer/Http/AnswerDrain.h"
#include "WebServer/Http/AnswerSending.h"
#include "WebServer/Http/ArrivalWindow.h"
#include "WebServer/Http/ConnectionPlan.h"
#include "WebServer/Http/RequestReading.h"
#include "WebServer/Http/SessionRequest.h"
#include "WebServer/Http/StatusText.h"
#include "WebServer/Http/UploadDownload.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "WebServer/Sessions/Session.h"
#include "base/config/ConfigFacade.h"
#include "base/config/ConfigKeys.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"
#include "proxy/json/ProxyException.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <dlib/logger.h>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/random.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

using TealConfig::GetConfigInt;

namespace TealProxy::HttpServer {
namespace {

// dlib reports requests it could not parse on its own logger, which writes to standard output
// by default; our standard output carries the start URL, so those lines go to the program log.
class DlibLogRoute
{
public:
    void log(const std::string& loggerName, const dlib::log_level& /*level*/, dlib::uint64 /*threadId*/,
             const char* message)
    {
        ProgramLog::Log(loggerName + ": " + message);
    }
};

void RouteDlibLogging()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static DlibLogRoute route;
        dlib::logger logger("dlib");
        logger.set_output_hook(route, &DlibLogRoute::log);
    });
}

void AnswerError(dlib::outgoing_things& response, std::ostringstream& body, unsigned short status,
                 const char* contentType, const std::string& text)
{
    body.str(std::string());
    response.http_return = status;
    response.headers["Content-Type"] = contentType;
    body << text;
}

// Read once, on the first connection (the configuration is loaded by then).
std::chrono::seconds RequestTimeout()
{
    static const std::chrono::seconds timeout(
        std::max(1, GetConfigInt(ConfigKeys::RequestTimeout, ConfigKeys::kRequestTimeout)));
    return timeout;
}

// Where uploads are received before they are routed to their session.
std::filesystem::path UploadFolder()
{
    return ProcessSettings::temporaryFolder.empty() ? std::filesystem::temp_directory_path()
                                                    : ProcessSettings::temporaryFolder;
}

// 503 keeps its text: it is the server's own notice to try again later.
bool IsServerFailure(unsigned short status)
{
    return status >= 500 && status <= 599 && status != 503;
}

// Eight random hexadecimal digits that tie a failure's answer to its log line.
std::string NewErrorReference()
{
    std::array<unsigned char, 4> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        // Unique enough to find the line without the random source.
        static std::atomic<unsigned> counter{0};
        const unsigned value = ++counter;
        std::memcpy(bytes.data(), &value, bytes.size());
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string reference;
    for (const unsigned char byte : bytes) {
        reference += hex[byte >> 4];
        reference += hex[byte & 0x0F];
    }
    return reference;
}

void AnswerPlain(std::ostream& out, unsigned short status, const char* statusText, const std::string& text)
{
    dlib::outgoing_things answer;
    answer.http_return = status;
    answer.http_return_status = statusText;
    answer.headers["Content-Type"] = ContentTypeText;
    dlib::write_http_response(out, answer, text);
}

// The router, for a request let in.
RequestHandler Routed(Admission& admission)
{
    return
        [&admission](std::ostream& out, const dlib::incoming_things& request,
                     dlib::outgoing_things& response) { SessionRequest(out, request, response, admission); };
}

// Lets the request in, or answers 503 with nothing of it run (false).
bool Admitted(Admission& admission, std::ostream& out)
{
    const Admission::Outcome outcome = admission.Admit();
    if (outcome == Admission::Outcome::kAdmitted) {
        return true;
    }
    const bool place = outcome == Admission::Outcome::kNoAnswerPlace;
    ProgramLog::Log("request refused from " + admission.Client() + ": no room for " +
                    (place ? "another answer" : "its answer's memory"));
    AnswerPlain(out, 503, "Service Unavailable", place ? kTooManyAnswersText : kTooManyRequestsText);
    return false;
}

} // namespace

std::string AnswerRequest(const RequestHandler& handler, const dlib::incoming_things& request,
                          dlib::outgoing_things& response)
{
    std::ostringstream body;
    // What a failure's answer says before its reference.
    std::string shown = kServerFailureText;
    try {
        handler(body, request, response);
    } catch (const ExplainedFailure& error) {
        AnswerError(response, body, error.status(), ContentTypeText, error.what());
        shown = error.message() + " Reference: ";
    } catch (const HttpExceptImpl& error) {
        AnswerError(response, body, error.status(), ContentTypeText, error.what());
    } catch (const ProxyException& error) {
        if (ProgramLog::DebugLevel() > 1) {
            ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + "error returned: " + error.Json());
        }
        AnswerError(response, body, 472, ContentTypeJson, error.Json());
    } catch (const std::exception& error) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + "in WebServer::on_request(): " +
                                 StripClassPrefix(typeid(error).name()) + "('" + error.what() + "')");
        AnswerError(response, body, 500, ContentTypeText, error.what());
    } catch (...) {
        // Anything else would end the connection thread with std::terminate, and the process with it.
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() +
                                 "in WebServer::on_request(): Unknown exception.");
        AnswerError(response, body, 500, ContentTypeText, "Unknown exception.");
    }
    if (IsServerFailure(response.http_return)) {
        // A failure's own text (a parser message, a source path) is for the log, not the browser.
        const std::string reference = NewErrorReference();
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + "error reference " + reference + " (" +
                                 std::to_string(response.http_return) +
                                 "): " + ProgramLog::LoggedText(body.view()));
        AnswerError(response, body, response.http_return, ContentTypeText, shown + reference);
    }
    return std::move(body).str();
}

void WriteBody(std::ostream& out, std::string&& text)
{
    auto* body = dynamic_cast<std::ostringstream*>(&out);
    if (body == nullptr || body->tellp() != 0) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
    }
    body->str(std::move(text));
    body->seekp(0, std::ios_base::end); // later writes append
}

WebServer::WebServer()
    : deadlines_(std::make_unique<ConnectionDeadlines>([this](std::uint64_t id) { shutdown_connection(id); },
                                                       CurrentConnectionPlan().receiving)),
      sending_(std::make_unique<ConnectionDeadlines>([this](std::uint64_t id) { shutdown_connection(id); },
                                                     kMaxSendingConnections))
{
    set_max_content_length(kMaxContentLength);
    set_max_connections(static_cast<int>(std::min<std::size_t>(CurrentConnectionPlan().served, INT_MAX)));
    RouteDlibLogging();
}

WebServer::~WebServer()
{
    clear();
}

void WebServer::on_connect(std::istream& in, std::ostream& out, const std::string& foreignIp,
                           const std::string& localIp, unsigned short foreignPort, unsigned short localPort,
                           dlib::uint64 connectionId)
{
    try {
        ServeConnection(in, out, foreignIp, localIp, foreignPort, localPort, connectionId);
    } catch (...) {
        // Nothing may reach the end of a connection thread, where it would end the whole process: it
        // is answered as a failure of the router is (a 500 with a reference, the text in the log).
        const std::exception_ptr failure = std::current_exception();
        const dlib::incoming_things request(foreignIp, localIp, foreignPort, localPort);
        dlib::outgoing_things response;
        const std::string body =
            AnswerRequest([&](std::ostream&, const dlib::incoming_things&,
                              dlib::outgoing_things&) { std::rethrow_exception(failure); },
                          request, response);
        response.http_return_status = StatusText(static_cast<unsigned short>(response.http_return));
        dlib::write_http_response(out, response, body);
    }
}

// One connection's request while it is served.
struct WebServer::Connection
{
    std::istream& in;
    std::ostream& out;
    std::string client; // the peer, and once the head is read the client address (AccessRules rule 6)
    dlib::uint64 id;
    ConnectionDeadlines::Clock::time_point start;
    dlib::incoming_things request;
    unsigned long length = 0; // of its body
    // An upload's share of the disk for uploads not yet handed to their sessions, held until its
    // answer has gone.
    std::optional<BodyReservation> uploadFiles{};
    std::string body{}; // the answer's
    dlib::outgoing_things response{};
};

void WebServer::ServeConnection(std::istream& in, std::ostream& out, const std::string& foreignIp,
                                const std::string& localIp, unsigned short foreignPort,
                                unsigned short localPort, dlib::uint64 connectionId)
{
    Connection connection{.in = in,
                          .out = out,
                          .client = foreignIp,
                          .id = connectionId,
                          .start = ConnectionDeadlines::Clock::now(),
                          .request = dlib::incoming_things(foreignIp, localIp, foreignPort, localPort)};
    deadlines_->Receiving(connectionId, connection.start + RequestTimeout(), foreignIp,
                          Access::ReceivingPerClient(CurrentConnectionPlan().receiving));
    struct Unwatch
    {
        ConnectionDeadlines& deadlines;
        dlib::uint64 id;
        ~Unwatch() { deadlines.Done(id); }
    } unwatch{*deadlines_, connectionId};

    // dlib ties the two streams, so every character its parser peeks at first flushes the empty
    // output: the answer is only written once the request has been read.
    in.tie(nullptr);
    if (!ReadHead(connection)) {
        return;
    }
    // From here on the request counts for its client: behind a trusted proxy the one it forwards.
    connection.client = Access::ClientAddress(connection.request);
    if (connection.client != foreignIp) {
        deadlines_->Receiving(connectionId, connection.start + RequestTimeout(), connection.client,
                              Access::ReceivingPerClient(CurrentConnectionPlan().receiving));
    }
    StreamedFileScope files;
    const SendLimits limits{*sending_, connectionId, RequestTimeout(), kMinimumBodyRate};
    PassingAnswer passing(out, connection.response, limits);
    // What waits in the handlers (a call for its turn, a parked keep-alive poll) watches this
    // socket for the client's hang-up, through the admission.
    Admission admission(connection.client, &passing, SocketOfStream(in));
    const bool routed = IsUploadRoute(RouteOf(connection.request)) ? RouteUpload(connection, admission)
                                                                   : RouteRequest(connection, admission);
    if (routed) {
        SendRouted(connection, admission, files.Take(), limits);
    }
}

bool WebServer::ReadHead(Connection& connection)
{
    dlib::incoming_things& request = connection.request;
    try {
        connection.length = ReadRequestHead(connection.in, request, get_max_content_length());
    } catch (const RequestRefused& refused) {
        // What cannot be read is the client's fault (or a time-out shut the socket, and the answer is lost).
        ProgramLog::Log("request refused from " + connection.client + ": " + refused.logText);
        AnswerPlain(connection.out, refused.status, refused.reason.c_str(), refused.reason);
        return false;
    }
    // A console server serves the user who started it: another user of this machine could reach
    // every file of that user through it.
    if (!Access::IsAcceptedConnection(request.foreign_ip, request.foreign_port, request.local_ip,
                                      request.local_port)) {
        ProgramLog::Log("request refused: the peer " + connection.client +
                        " is not a connection of this user");
        AnswerPlain(connection.out, 403, "Forbidden", "Forbidden");
        return false;
    }
    return true;
}

std::function<void(unsigned long)> WebServer::BodyProgress(const Connection& connection,
                                                           ArrivalWindow& arrival,
                                                           ConnectionDeadlines::Clock::time_point ends)
{
    return [this, &connection, &arrival, ends](unsigned long received) {
        deadlines_->Extend(connection.id,
                           std::min(arrival.Arrived(received, ArrivalWindow::Clock::now()), ends));
    };
}

std::shared_ptr<Session> WebServer::UploadMayStart(Connection& connection, Access::ClientShare& slot)
{
    // An upload works for its session while its body arrives: one to a session that is not there
    // is answered before its body is read, and one whose session ends meanwhile is dropped then.
    std::shared_ptr<Session> target;
    dlib::outgoing_things refusal;
    const std::string text =
        AnswerRequest([&target](std::ostream&, const dlib::incoming_things& named,
                                dlib::outgoing_things&) { target = UploadTarget(named); },
                      connection.request, refusal);
    if (!target) {
        refusal.http_return_status = StatusText(static_cast<unsigned short>(refusal.http_return));
        dlib::write_http_response(connection.out, refusal, text);
        return nullptr;
    }
    // One address gets only its share of the upload slots, and of the disk for uploads received
    // and not yet handed to their sessions, since an upload that waits for its busy session keeps
    // its file but not its slot.
    slot = Access::ClientShare(Access::UploadSlots(), connection.client);
    BodyReservation& files = connection.uploadFiles.emplace(Access::UploadFiles(), connection.client);
    if (!slot || !files.Grow(connection.length)) {
        AnswerPlain(connection.out, 503, "Service Unavailable",
                    "Too many uploads at once. Please try again later.");
        return nullptr;
    }
    return target;
}

bool WebServer::RouteUpload(Connection& connection, Admission& admission)
{
    Access::ClientShare slot;
    std::shared_ptr<Session> target = UploadMayStart(connection, slot);
    if (!target) {
        return false;
    }
    // The body must keep arriving at kMinimumBodyRate, judged over every stretch of the request
    // time; and an upload holds its slot for a bounded time however steadily its body comes, so
    // that slow senders cannot keep the slots from everyone else for as long as their bodies last.
    ArrivalWindow arrival(connection.start, RequestTimeout(), kMinimumBodyRate);
    const auto ends = connection.start + Access::MaxUploadTime();
    deadlines_->Extend(connection.id, std::min(connection.start + RequestTimeout(), ends));
    EndWatchers::Watch targetEnds = target->watchEnd([this, id = connection.id] { shutdown_connection(id); });
    // An upload goes to a file as it arrives: its size does not count in memory.
    ReceivedUpload received =
        ReceiveUploadBody(connection.in, connection.length, connection.request.content_type, UploadFolder(),
                          BodyProgress(connection, arrival, ends));
    targetEnds.Stop();
    target.reset(); // the router finds the session again, checked whole
    if (!received.complete) {
        AnswerPlain(connection.out, 400, "Bad Request", "Bad Request"); // shorter than its Content-Length
        return false;
    }
    deadlines_->Done(connection.id);
    // The slot bounds the uploads whose bytes flow; one that waits for its session holds a
    // waiting place (WaitingTurn) instead, like any call.
    slot.Release();
    if (!Admitted(admission, connection.out)) {
        return false;
    }
    const ReceivedUploadScope scope(received);
    connection.body = AnswerRequest(Routed(admission), connection.request, connection.response);
    return true;
}

bool WebServer::RouteRequest(Connection& connection, Admission& admission)
{
    const std::string& client = connection.client;
    if (connection.length > Access::BodyMemory().InAll()) {
        ProgramLog::Log("request refused from " + client + ": a body of " +
                        std::to_string(connection.length) + " bytes is over the memory for bodies");
        AnswerPlain(connection.out, 413, "Request Entity Too Large", "Request Entity Too Large");
        return false;
    }
    // The body must keep arriving at kMinimumBodyRate, judged over every stretch of the request
    // time: a client that sends nothing, trickles or stalls is closed by the deadline watcher,
    // whatever length it declared and however fast its first bytes came.
    ArrivalWindow arrival(connection.start, RequestTimeout(), kMinimumBodyRate);
    // One address gets only its share of the memory, unless its one body alone is longer.
    const BodyOutcome outcome =
        !Access::BodyMemory().Fits(client, connection.length)
            ? BodyOutcome::OverMemory
            : ReadRequestBody(
                  connection.in, connection.length, connection.request, admission.Memory(),
                  BodyProgress(connection, arrival, ConnectionDeadlines::Clock::time_point::max()));
    if (outcome == BodyOutcome::Ended) {
        return false; // the client went away or took too long
    }
    if (outcome == BodyOutcome::OverMemory) {
        ProgramLog::Log("request refused from " + client + ": no memory left for a body of " +
                        std::to_string(connection.length) + " bytes");
        AnswerPlain(connection.out, 503, "Service Unavailable", kTooManyRequestsText);
        return false;
    }
    deadlines_->Done(connection.id);
    if (!Admitted(admission, connection.out)) {
        return false;
    }
    // Not through on_request: its const answer would be copied, a whole tree is megabytes.
    connection.body = AnswerRequest(Routed(admission), connection.request, connection.response);
    return true;
}

void WebServer::SendRouted(Connection& connection, Admission& admission, std::optional<AnswerFile> file,
                           const SendLimits& limits)
{
    if (admission.AnswerPassed()) {
        return; // the engine's answer went out as it arrived (or its client went first)
    }
    // The request's body (a form's fields hold it) is not needed while the answer is sent; the
    // answer's memory is held instead.
    connection.request.body = std::string();
    connection.request.queries.clear();
    admission.KeepAnswer(connection.body.size());
    dlib::outgoing_things& response = connection.response;
    if (response.http_return != 200 || !connection.body.empty()) {
        file.reset(); // a file request that failed after all
    }
    SendAnswer(connection.out, response, connection.body, std::move(file), limits);
}

const std::string WebServer::on_request(const dlib::incoming_things& request, dlib::outgoing_things& response)
{
    // Not called while on_connect serves the connections; a request answered this way is let in
    // all the same, and its answer made in memory.
    Admission admission(Access::ClientAddress(request));
    if (admission.Admit() != Admission::Outcome::kAdmitted) {
        response.http_return = 503;
        response.headers["Content-Type"] = ContentTypeText;
        return kTooManyRequestsText;
    }
    return AnswerRequest(Routed(admission), request, response);
}

} // namespace TealProxy::HttpServer
