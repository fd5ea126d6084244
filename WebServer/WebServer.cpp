/*
 * Every request is answered in one place: dlib calls on_request, which runs the router through
 * AnswerRequest. The router writes into a string stream, and the stream's text becomes the
 * response body. Exceptions that escape the router are turned into a status, a Content-Type and a
 * body by AnswerError. The constructor raises the body limit and sends dlib's log lines to the
 * program log once per process.
 */
#include "WebServer/WebServer.h"

#include "WebServer/Common/ContentTypes.h"
#include "WebServer/Common/HttpException.h"
#include "WebServer/Common/ProxyException.h"
#include "WebServer/Common/TextHelpers.h"
#include "WebServer/SessionRequest.h"
#include "base/log/ProgramLog.h"

#include <dlib/logger.h>
#include <mutex>
#include <sstream>
#include <typeinfo>

namespace TealProxy::HttpServer {
namespace {

// dlib reports requests it could not parse on its own logger, which writes to standard output
// by default; our standard output carries the start URL, so those lines go to the program log.
class DlibLogRoute
{
public:
    // The level and thread id are ignored, so every dlib line goes to the program log whatever its
    // level.
    void log(const std::string& loggerName, const dlib::log_level& /*level*/, dlib::uint64 /*threadId*/,
             const char* message)
    {
        ProgramLog::Log(loggerName + ": " + message);
    }
};

void RouteDlibLogging()
{
    // call_once makes sure the hook is set only once, even when more than one WebServer is built.
    static std::once_flag once;
    std::call_once(once, [] {
        // The hook keeps using route after this lambda returns, so route must be static and live
        // as long as the process.
        static DlibLogRoute route;
        dlib::logger logger("dlib");
        logger.set_output_hook(route, &DlibLogRoute::log);
    });
}

void AnswerError(dlib::outgoing_things& response, std::ostringstream& body, unsigned short status,
                 const char* contentType, const std::string& text)
{
    // Empties whatever the handler wrote before it threw, so the error text is the whole body.
    body.str(std::string());
    response.http_return = status;
    response.headers["Content-Type"] = contentType;
    body << text;
}

} // namespace

std::string AnswerRequest(const RequestHandler& handler, const dlib::incoming_things& request,
                          dlib::outgoing_things& response)
{
    std::ostringstream body;
    try {
        handler(body, request, response);
    } catch (const HttpExceptImpl& error) {
        AnswerError(response, body, error.status(), ContentTypeText, error.what());
    } catch (const ProxyException& error) {
        if (ProgramLog::DebugLevel() > 1) {
            ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + "error returned: " + error.Json());
        }
        AnswerError(response, body, 472, ContentTypeJson, error.Json());
    } catch (const std::exception& error) {
        // The exception's type name is logged along with its message, since what() alone may not
        // show which class was thrown.
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() + "in WebServer::on_request(): " +
                                 StripClassPrefix(typeid(error).name()) + "('" + error.what() + "')");
        AnswerError(response, body, 500, ContentTypeText, error.what());
    } catch (...) {
        // Anything else would end the connection thread with std::terminate, and the process with it.
        ProgramLog::WriteLogLine(ProgramLog::MakeLogPrefix() +
                                 "in WebServer::on_request(): Unknown exception.");
        AnswerError(response, body, 500, ContentTypeText, "Unknown exception.");
    }
    // The returned text becomes the response body, even when the body is empty.
    return body.str();
}

WebServer::WebServer()
{
    set_max_content_length(kMaxContentLength);
    RouteDlibLogging();
}

const std::string WebServer::on_request(const dlib::incoming_things& request, dlib::outgoing_things& response)
{
    return AnswerRequest(&SessionRequest, request, response);
}

} // namespace TealProxy::HttpServer
