// libFuzzer target: any bytes as one HTTP request, read as the server reads a connection (request
// line, headers, query, body) and answered by the router, with the upload parser on the body in
// reads of several sizes (which must all agree).
// Sessions cannot start an engine here: their creation fails like an engine that does not start.
#include "WebServer/MultipartReceiver.h"
#include "WebServer/ProcessSettings.h"
#include "WebServer/RequestReading.h"
#include "WebServer/SessionEnvironment.h"
#include "WebServer/SessionRequest.h"
#include "WebServer/WebServer.h"
#include "base/log/ProgramLog.h"

#include <cstdint>
#include <cstdlib>
#include <dlib/server/server_http.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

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

// A folder of this process for the parts' files, empty between inputs.
const std::filesystem::path& UploadFolder()
{
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/teal-http-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            std::abort();
        }
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// What the upload parser made of a body fed in reads of `step` bytes: "name|content" or the error.
std::string UploadOutcome(const std::string& contentType, const std::string& body, std::size_t step)
{
    try {
        HttpServer::MultipartReceiver receiver(contentType, UploadFolder());
        for (std::size_t at = 0; at < body.size(); at += step) {
            receiver.Receive(std::string_view(body).substr(at, step));
        }
        const HttpServer::UploadedFile file = receiver.Finish();
        std::ifstream in(file.content.Path(), std::ios::binary);
        return file.fileName + "|" + std::string(std::istreambuf_iterator<char>(in), {});
    } catch (const std::exception& error) {
        return std::string("error ") + error.what();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetUpOnce();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    dlib::incoming_things request("127.0.0.1", "127.0.0.1", 40000, 8080);
    static HttpServer::BodyMemory memory(1 << 20);
    try {
        const unsigned long length = HttpServer::ReadRequestHead(in, request, 1 << 20);
        HttpServer::BodyReservation reservation(memory);
        if (HttpServer::ReadRequestBody(in, length, request, reservation) !=
            HttpServer::BodyOutcome::Complete) {
            return 0; // the connection ends without an answer
        }
    } catch (const HttpServer::RequestRefused&) {
        return 0; // answered with the refusal's status by the server
    }
    dlib::outgoing_things response;
    (void)HttpServer::AnswerRequest(&HttpServer::SessionRequest, request, response);
    // The server hands an upload's body to the parser in reads of any size: each must give what
    // the whole body gives, and leave no file behind.
    const std::string whole = UploadOutcome(request.content_type, request.body, request.body.size() + 1);
    const std::size_t step = size == 0 ? 1 : 1 + data[size - 1] % 16;
    if (UploadOutcome(request.content_type, request.body, step) != whole ||
        std::filesystem::directory_iterator(UploadFolder()) != std::filesystem::directory_iterator()) {
        std::abort();
    }
    return 0;
}
