/*
 * Routes each request by its decoded path components: the start page and plain files go to the
 * file handlers, and a verb after "zul" selects a session action. RouteOf finds that verb.
 * SessionRequest checks the Host, refuses pages of another site for verbs, and dispatches. Most
 * verbs first look the session up through Session::get_session with the request's admission. API
 * calls and the upload, download, e-mail and translation verbs then wait for the session's call
 * turn before they touch the engine. Failures leave as exceptions for the server adapter to
 * answer.
 */
#include "WebServer/Http/SessionRequest.h"

#include "WebServer/Access/AccessRules.h"
#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Common/TextHelpers.h"
#include "WebServer/Http/FileRequests.h"
#include "WebServer/Http/SessionFileVerbs.h"
#include "WebServer/Http/UploadDownload.h"
#include "WebServer/RunModes/PackageImport.h"
#include "WebServer/RunModes/ProcessSettings.h"
#include "WebServer/Sessions/CallAdmission.h"
#include "WebServer/Sessions/Session.h"
#include "WebServer/Sessions/SessionInput.h"
#include "WebServer/Sessions/SessionTable.h"
#include "base/log/LoggedText.h"
#include "base/log/ProgramLog.h"

#include <algorithm>
#include <boost/format.hpp>
#include <chrono>
#include <dlib/server/server_http.h>
#include <mutex>
#include <optional>

namespace TealProxy::HttpServer {
namespace {

// Every HttpExceptImpl thrown in this file carries these two names, with the line it was thrown
// from.
constexpr const char* kSource = "SessionRequest";
constexpr const char* kFunction = "TealProxy::HttpServer::SessionRequest";

[[noreturn]] void BadRequest(int line)
{
    throw HttpExceptImpl(kSource, line, kFunction, true, 400, "Bad Request", "");
}

// std::nullopt tells a query parameter that is absent from one given with an empty value.
std::optional<std::string> Query(const dlib::incoming_things& request, const std::string& name)
{
    const auto found = request.queries.find(name);
    if (found == request.queries.end()) {
        return std::nullopt;
    }
    return found->second;
}

// A page served from a folder k levels below the document root may put those k folder names in
// front of "zul": the Referer URL tells which.
std::size_t ZulIndex(const dlib::incoming_things& request, const std::vector<std::string>& components)
{
    const auto referer = request.headers.find("Referer");
    if (referer == request.headers.end()) {
        // 1 means "zul" must stand right after the leading empty component, as in "/zul/api".
        return 1;
    }
    const std::vector<std::string> page = SplitPath(referer->second);
    if (page.size() < 5) {
        return 1;
    }
    // k is the number of folder components the Referer has beyond four; with a Referer of 5
    // components, k is 1, so components[2] must be "zul", components[1] must equal the Referer's
    // fourth component, and the result is 2.
    const std::size_t k = page.size() - 4;
    if (components.size() < k + 3 || components[k + 1] != "zul") {
        return 1;
    }
    // Each folder name before "zul" must match the Referer's component two places further on, or
    // the default index 1 is kept.
    for (std::size_t i = 1; i <= k; ++i) {
        if (components[i] != page[i + 2]) {
            return 1;
        }
    }
    return k + 1;
}

// "/zul" and "/zul/": the start page.
bool IsStartPage(const std::vector<std::string>& components)
{
    // Matches ["", "zul"] and ["", "zul", ""], and nothing with a component after "zul/".
    return components.size() >= 2 && components[1] == "zul" &&
           (components.size() == 2 || (components.size() == 3 && components[2].empty()));
}

std::uint64_t Milliseconds(std::chrono::steady_clock::time_point start)
{
    // The microsecond count is divided by 1000 and truncated, so 1999 microseconds log as 1ms.
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
            .count() /
        1000);
}

// A session a request names, and the incarnation the request belongs to.
struct NamedSession
{
    std::shared_ptr<Session> session;
    std::uint32_t incarnation = 0;
};

// Unless a caller passes Use::Reads, the lookup is made for changes; get_session also reports the
// incarnation the request was sent for.
NamedSession SessionOf(const dlib::incoming_things& request, dlib::outgoing_things& response,
                       CallAdmission& admission, Session::Use use = Session::Use::Changes)
{
    NamedSession named;
    named.session = Session::get_session(request, response, admission, use, &named.incarnation);
    return named;
}

void ApiRequest(std::ostream& out, const dlib::incoming_things& request, dlib::outgoing_things& response,
                const NamedSession& named, CallAdmission& admission)
{
    const std::shared_ptr<Session>& session = named.session;
    // A call without a SequenceNo simply waits for its turn in the session's call sequence.
    const std::optional<std::string> sequenceText = Query(request, "SequenceNo");
    if (!sequenceText) {
        const CallSequence::Hold calls = session->holdCallsInTurn(admission, named.incarnation, response);
        session->callAPI(calls, out, request, response, admission);
        return;
    }
    // A SequenceNo that is not an unsigned 32-bit number answers 400.
    const std::optional<std::uint32_t> sequence = ParseUnsigned32(*sequenceText);
    if (!sequence) {
        BadRequest(__LINE__);
    }
    bool reset = false;
    bool skip = false;
    // The sequencer orders numbered calls and reports through reset and skip whether this call
    // runs at all.
    const Session::AutoSequencer sequencer(session, *sequence, named.incarnation, reset, skip, admission);
    // A skipped call returns with nothing written to out or to the headers.
    if (skip) {
        return;
    }
    // On reset the client gets an empty text answer flagged with Zul-Reset, and the engine is not
    // called.
    if (reset) {
        response.headers["Content-Type"] = ContentTypeText;
        response.headers["Zul-Reset"] = "true";
        return;
    }
    session->callAPI(sequencer.calls(), out, request, response, admission);
}

// killSession never waits behind the calls it ends. With no call running, the engine deletes its
// auto-recover copy first; with one running, the engine is ended at once with the programs it
// runs, and its copy stays as after any other end of an engine.
void KillSessionRequest(const std::shared_ptr<Session>& session)
{
    {
        // tryHoldCalls does not wait: it owns the hold only when no call holds the session.
        const CallSequence::Hold calls = session->tryHoldCalls();
        if (calls.owns() && session->backgroundSlot().idle()) {
            try {
                // A failure to delete the copy is logged only at debug level 1 or above, and the
                // kill still goes on.
                session->engine().deleteAutoRecoverFile();
            } catch (const std::exception& error) {
                if (ProgramLog::DebugLevel() >= 1) {
                    ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() +
                                             "Unable to delete auto recover file before killing session. (" +
                                             error.what() + " )");
                }
            }
        } else {
            session->endEngine();
        }
    }
    // The hold taken above is released at the block's end, before killSession runs.
    killSession(session);
}

// The cookie of session creation, sent again with the e-mail export.
std::string SessionCookie(const Session& session)
{
    // Both the cookie's name and the session key are URL-encoded, so neither can break the
    // header's "name=value; ..." form.
    return UrlEncode(session.cookieName()) + "=" + UrlEncode(session.sessionKey()) +
           "; Path=/; HttpOnly; SameSite=Strict";
}

template <typename Handler>
void UnderApiLock(CallAdmission& admission, const NamedSession& named, dlib::outgoing_things& response,
                  Handler handler)
{
    const std::shared_ptr<Session>& session = named.session;
    // Waits for the session's call turn; the hold stays alive until the handler returns.
    const CallSequence::Hold calls = session->holdCallsInTurn(admission, named.incarnation, response);
    // What waited while the session was killed does not reach its ended engine, as a call does not.
    if (session->isClosed()) {
        // The refusal is logged and answered 400, so the handler never runs against a closed
        // session.
        LogRefusal(400,
                   "session " + session->sessionIdText() + " ended while the request waited for its turn");
        throw HttpExceptImpl(kSource, __LINE__, kFunction, false, 400, "Session Aborted", "");
    }
    handler(*session);
}

void RequireAcceptedHost(const dlib::incoming_things& request)
{
    if (!Access::IsAcceptedHost(request)) {
        // Only a request with a Host header is refused for it.
        ProgramLog::Log("request refused (403): the Host \"" +
                        ProgramLog::LoggedText(request.headers.find("Host")->second) +
                        "\" is not a name this server answers to");
        throw HttpExceptImpl(kSource, __LINE__, kFunction, false, 403, "Forbidden", "");
    }
}

[[noreturn]] void RefuseCrossSite(const std::string& verb)
{
    ProgramLog::Log("request refused (403): \"" + ProgramLog::LoggedText(verb) +
                    "\" sent by a page of another site");
    throw HttpExceptImpl(kSource, __LINE__, kFunction, false, 403, "Forbidden", "");
}

} // namespace

std::vector<std::string> RoutedComponents(const std::string& target)
{
    const std::size_t question = target.find('?');
    // Everything from the first '?' on is cut off before decoding, so an encoded "%3F" in the path
    // stays part of a component.
    std::string path = target.substr(0, question);
    UrlDecode(path);
    if (question != std::string::npos) {
        Trim(path, 3);
    }
    return SplitPath(path);
}

Route RouteOf(const dlib::incoming_things& request)
{
    // A route starts with verb 0, which is kept for a path without a leading empty component, for
    // fewer than 2 components and for the start page.
    Route route{RoutedComponents(request.path)};
    const std::vector<std::string>& components = route.components;
    if (components.size() < 2 || !components[0].empty() || IsStartPage(components)) {
        return route;
    }
    const std::size_t zul = ZulIndex(request, components);
    // The verb is set only when a component follows "zul"; for "/zul/api", split as ["", "zul",
    // "api"], zul is 1 and the verb index is 2. With no "zul" at that index, the path is served as
    // a file.
    if (components.size() - zul > 1 && components[zul] == "zul") {
        route.verb = zul + 1;
    }
    return route;
}

bool IsUploadRoute(const Route& route)
{
    const std::string verb = route.Verb();
    return verb == "upload" || verb == "uploadConfigurationPackage";
}

std::shared_ptr<Session> UploadTarget(const dlib::incoming_things& request)
{
    // Checked in the router's order: Host, another site's page, the named session, and for a
    // package whether import is allowed.
    RequireAcceptedHost(request);
    if (Access::IsCrossSite(request)) {
        RefuseCrossSite("upload");
    }
    std::shared_ptr<Session> session = Session::named_session(request);
    // A package the import would refuse is refused before its body is received for nothing.
    if (RouteOf(request).Verb() == "uploadConfigurationPackage") {
        RequirePackageImportAllowed();
    }
    return session;
}

void SessionRequest(std::ostream& out, const dlib::incoming_things& request, dlib::outgoing_things& response,
                    CallAdmission& admission)
{
    const bool timed = ProcessSettings::performanceLogEnabled;
    const auto start = std::chrono::steady_clock::now();

    // The raw query text after '?', undecoded, is handed on to the session-file verbs.
    const std::size_t question = request.path.find('?');
    const std::string query =
        question == std::string::npos ? std::string() : request.path.substr(question + 1);
    const Route route = RouteOf(request);
    std::vector<std::string> components = route.components;

    // A path that does not start with '/' (no empty first component) answers 400 before anything
    // else is checked.
    if (components.size() < 2 || !components[0].empty()) {
        BadRequest(__LINE__);
    }
    RequireAcceptedHost(request);

    // A page of another site may link to the editor, but changes nothing here (AccessRules rule 5).
    const bool crossSite = Access::IsCrossSite(request);
    if (IsStartPage(components)) {
        // A session is created with the start page only outside server mode, and never for a page
        // of another site; the start page itself is served either way.
        if (!ProcessSettings::serverMode && !crossSite) {
            Session::create_session(request, response, admission);
        }
        FileRequest(out, {"", ProcessSettings::startPage}, request, response);
        return;
    }
    // With no verb the request is a plain file; another site's page is not refused for it.
    if (route.verb == 0) {
        FileRequest(out, components, request, response);
        return;
    }

    const std::size_t verbIndex = route.verb;
    const std::string& verb = components[verbIndex];
    if (ProgramLog::DebugLevel() >= 2) {
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + "zul request: " + verb);
    }
    // Every verb is refused for another site's page, including verbs that only read.
    if (crossSite) {
        RefuseCrossSite(verb);
    }
    // named: at least one component follows the verb, as the file verbs need a name.
    const bool named = components.size() - verbIndex >= 2;

    if (verb == "api") {
        // A call runs for GET and POST alone: another method changes nothing.
        if (request.request_type != "GET" && request.request_type != "POST") {
            response.headers["Allow"] = "GET, POST";
            LogRefusal(405, "an API call runs for GET and POST alone, not for " + request.request_type);
            throw HttpExceptImpl(kSource, __LINE__, kFunction, false, 405, "Method Not Allowed", "");
        }
        // API calls are refused with 503 while a package auto-import runs, before the session is
        // even looked up.
        if (PackageAutoImportRunning()) {
            throw HttpExceptImpl(
                kSource, __LINE__, kFunction, true, 503,
                "Service unavailable while templates are being imported. Please try again later.", "");
        }
        const NamedSession named = SessionOf(request, response, admission);
        ApiRequest(out, request, response, named, admission);
        // The time logged runs from the start of SessionRequest, so it includes the wait for the
        // call turn.
        if (timed) {
            ProgramLog::WritePerformanceLog(
                (boost::format("%1%API function '%2%' in session '%3%' took %4%ms") %
                 ProgramLog::MakeLogPrefix() % Query(request, "func").value_or("") %
                 named.session->sessionIdText() % Milliseconds(start))
                    .str());
        }
    } else if (verb == "custom" && named && IsCustomModeView(components.back())) {
        // Custom-mode views only read the session, so the session is looked up for reads.
        const std::shared_ptr<Session> session =
            Session::get_session(request, response, admission, Session::Use::Reads);
        CustomModeViewRequest(out, session->sessionFolder(), components.back(), response);
    } else if (verb == "custom" && named) {
        CustomFileRequest(out, components, verbIndex + 1, request, response);
    } else if (verb == "help" && named) {
        HelpFileRequest(out, components, verbIndex + 1, request, response, admission);
    } else if (verb == "cpk" && named) {
        SessionFileRequest(out, components, verbIndex + 1, request, response, query);
    } else if (verb == "pdf" && named) {
        const std::shared_ptr<Session> session =
            Session::get_session(request, response, admission, Session::Use::Reads);
        // The session key is inserted right after the verb: "/zul/pdf/a.pdf" becomes ["", "zul",
        // "pdf", key, "a.pdf"] before SessionFileRequest reads from verbIndex + 1.
        components.insert(components.begin() + static_cast<std::ptrdiff_t>(verbIndex + 1),
                          session->sessionKey());
        SessionFileRequest(out, components, verbIndex + 1, request, response, query);
    } else if (verb == "createSession") {
        // createSession writes nothing to out here; its answer comes from create_session through
        // response.
        const std::shared_ptr<Session> session = Session::create_session(request, response, admission);
        if (timed) {
            ProgramLog::WritePerformanceLog(
                (boost::format("%1%API function 'createSession' in session '%2%' took %3%ms") %
                 ProgramLog::MakeLogPrefix() % session->sessionIdText() % Milliseconds(start))
                    .str());
        }
    } else if (verb == "killSession") {
        // killSession, ka and cancel look the session up but do not wait for the call turn first.
        KillSessionRequest(Session::get_session(request, response, admission));
    } else if (verb == "ka") {
        Session::keep_alive(Session::get_session(request, response, admission), out, request, response,
                            admission);
    } else if (verb == "cancel") {
        Session::cancel(Session::get_session(request, response, admission), out, request, response);
    } else if (verb == "uploadConfigurationPackage") {
        const NamedSession target = SessionOf(request, response, admission);
        // The import rule is checked after the session lookup and before the call turn, so a
        // refused package never waits behind calls.
        RequirePackageImportAllowed();
        UnderApiLock(admission, target, response, [&](Session& session) {
            UploadConfigurationPackage(session.sessionFolder(), request, response);
        });
    } else if (verb == "upload") {
        UnderApiLock(admission, SessionOf(request, response, admission), response, [&](Session& session) {
            UploadDocument(session.engine(), session.sessionFolder(), request, response);
        });
    } else if (verb == "download") {
        UnderApiLock(admission, SessionOf(request, response, admission, Session::Use::Reads), response,
                     [&](Session& session) {
                         // The download goes out through the admission's passage, which streams
                         // the engine's answer to the client.
                         DownloadDocument(session.engine(), admission.Passage(out, response), request,
                                          response);
                     });
    } else if (verb == "eml") {
        UnderApiLock(admission, SessionOf(request, response, admission, Session::Use::Reads), response,
                     [&](Session& session) {
                         ExportEmail(session.engine(), SessionCookie(session),
                                     admission.Passage(out, response), request, response);
                     });
    } else if (verb == "translate.xml") {
        UnderApiLock(admission, SessionOf(request, response, admission, Session::Use::Reads), response,
                     [&](Session& session) { TranslateRequest(session, out, request, response); });
    } else {
        // Any other verb, or a file verb without a name after it, answers 404.
        throw HttpExceptImpl(kSource, __LINE__, kFunction, true, 404, "Not Found", "");
    }
}

} // namespace TealProxy::HttpServer
