// libFuzzer target: any bytes as one HTTP request, read as the server reads a connection (request
// line, headers, query, body) and answered by the router, with the upload parser on the body.
// Sessions cannot start an engine here: their creation fails like an engine that does not start.
#include "WebServer/ProcessSettings.h"
#include "WebServer/SessionEnvironment.h"
#include "WebServer/SessionRequest.h"
#include "WebServer/UploadDownload.h"
#include "WebServer/WebServer.h"
#include "base/log/ProgramLog.h"

#include <cstdint>
#include <dlib/server/server_http.h>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using namespace TealProxy;

void SetUpOnce()
{
    static const bool done = [] {
        ProgramLog::SetLogFile("-", 1, 1000000);
        ProcessSettings::serverMode = true; // a bare "/zul" serves the start page, no session
        HttpServer::Environment().makeEngine =
            [](HttpServer::Session&,
               const Dispatcher::EngineSessionSettings&) -> std::unique_ptr<ProxyApiImpl> {
            throw std::runtime_error("no engine while fuzzing");
        };
        HttpServer::Environment().engineDataFolder = [] { return std::string("/tmp"); };
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetUpOnce();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    dlib::incoming_things request("127.0.0.1", "127.0.0.1", 40000, 8080);
    try {
        dlib::parse_http_request(in, request, 1 << 20);
        dlib::read_body(in, request);
    } catch (const std::exception&) {
        return 0; // answered 400 by the server
    }
    dlib::outgoing_things response;
    (void)HttpServer::AnswerRequest(&HttpServer::SessionRequest, request, response);
    try {
        (void)HttpServer::ParseUploadData(request.content_type, request.body);
    } catch (const std::exception&) {
        // a refused body
    }
    return 0;
}
