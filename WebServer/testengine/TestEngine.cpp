// A stand-in engine process for the front end's tests (see README.md next to this file).
#include "WebServer/Common/WireProtocol.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace TealProxy;

namespace {

int ConnectBack(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string UnknownOperation(const std::string& name)
{
    nlohmann::ordered_json error;
    error["errorMessage"] = "Unknown API function '" + name + "'";
    error["errorCode"] = 50000;
    error["errorText"] = "Unexpected error from server. Please check the application log file.";
    error["cause"] = "";
    error["argument"] = name;
    return error.dump();
}

struct Engine
{
    explicit Engine(int connection) : socket(connection), in(connection) {}

    int socket;
    Wire::Receiver in;
    Wire::Handshake handshake;
    std::vector<std::string> commandLine; // the words this process was started with, its name first
    std::map<std::string, std::string> options;
    std::string documentName;
    std::string document;
    bool hasDocument = false;
    std::string appended; // the arguments of every "append" call, in the order they ran
    int saves = 0;
    int deletes = 0;

    bool Call(const std::string& name, const std::string& arguments)
    {
        if (name == "resetUndoStack") {
            return Wire::SendFinalAnswer(socket, 200, R"({"do":{"seq":0,"undo":false,"redo":false}})");
        }
        if (name == "echo") {
            return Wire::SendFinalAnswer(socket, 200, arguments);
        }
        if (name == "commandLine") {
            return Wire::SendFinalAnswer(socket, 200, nlohmann::json(commandLine).dump());
        }
        if (name == "updateSchemas") {
            const bool first = Wire::SendNotification(socket, R"({"type":"Importing","comm":"step 1"})");
            const bool second = Wire::SendNotification(socket, R"({"type":"Importing","comm":"step 2"})");
            return Wire::SendFinalAnswer(socket, 200,
                                         std::string(R"({"taken":[)") + (first ? "1" : "0") + "," +
                                             (second ? "1" : "0") + "]}");
        }
        if (name == "getOption") {
            const auto found = options.find(arguments);
            return Wire::SendFinalAnswer(socket, 200,
                                         nlohmann::json(found == options.end() ? "" : found->second).dump());
        }
        if (name == "append") {
            appended += (appended.empty() ? "" : ",") + arguments;
            return Wire::SendFinalAnswer(socket, 200, "[" + appended + "]");
        }
        if (name == "sleep") {
            const int ms = static_cast<int>(std::strtol(arguments.c_str(), nullptr, 10));
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return Wire::SendFinalAnswer(socket, 200, R"({"slept":)" + std::to_string(ms) + "}");
        }
        if (name == "counters") {
            return Wire::SendFinalAnswer(socket, 200,
                                         R"({"saves":)" + std::to_string(saves) + R"(,"deletes":)" +
                                             std::to_string(deletes) + "}");
        }
        if (name == "fail") {
            return Wire::SendFinalAnswer(socket, 500, "engine failure");
        }
        if (name == "badAnswer") {
            return Wire::sendInt(socket, 7);
        }
        if (name == "exit") {
            ::_exit(0);
        }
        return Wire::SendFinalAnswer(socket, 472, UnknownOperation(name));
    }

    bool Serve(std::int32_t code)
    {
        const auto op = static_cast<Wire::OpCode>(code);
        Wire::Request request;
        if (!Wire::ReceiveRequest(in, op, request)) {
            return false;
        }
        switch (op) {
        case Wire::OpCode::Call:
            return Call(request.first, request.second);
        case Wire::OpCode::SetOption:
            options[request.first] = request.second;
            return Wire::SendTextAnswer(socket, "");
        case Wire::OpCode::ClearOption:
            options.erase(request.first);
            return Wire::SendTextAnswer(socket, "");
        case Wire::OpCode::SetDocument:
            // The second text names the file holding the uploaded document.
            documentName = request.first;
            document = ReadWholeFile(request.second);
            hasDocument = true;
            return Wire::SendTextAnswer(socket, "");
        case Wire::OpCode::GetDocumentFormattedByFilename:
        case Wire::OpCode::GetDocumentWithEncodedBinaryContent:
            if (hasDocument && document == "x-refuse") {
                return Wire::SendDocumentFailure(socket, R"({"errorMessage":"refused","errorCode":50001})",
                                                 Wire::Status::kApplicationError);
            }
            return hasDocument ? Wire::SendDocumentAnswer(socket, documentName, document)
                               : Wire::SendDocumentFailure(socket, "No document");
        case Wire::OpCode::SaveAutoRecoverFile:
            ++saves;
            return Wire::SendTextAnswer(socket, "autorecover/default(" + handshake.sessionId + ").tlx");
        case Wire::OpCode::DeleteAutoRecoverFile:
            ++deletes;
            return Wire::SendTextAnswer(socket, "");
        }
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::string(argv[1]) != "--connect") {
        return 2;
    }
    const int socket = ConnectBack(static_cast<int>(std::strtol(argv[2], nullptr, 10)));
    if (socket < 0) {
        return 3;
    }
    Engine engine(socket);
    engine.commandLine.assign(argv, argv + argc);
    if (!Wire::ReceiveHandshake(engine.in, engine.handshake, {})) {
        return -1;
    }
    if (engine.handshake.helpLanguage == "x-stall") {
        ::raise(SIGSTOP); // a start that hangs until someone continues or kills the engine
    }
    if (engine.handshake.helpLanguage == "x-refuse") {
        Wire::SendHandshakeAnswer(engine.socket, 472, R"({"errorMessage":"refused","errorCode":50001})");
        return -1;
    }
    if (!Wire::SendHandshakeAnswer(engine.socket, 200)) {
        return -1;
    }
    std::int32_t code = 0;
    while (Wire::ReceiveOpCode(engine.in, code) && Wire::IsOpCode(code) && engine.Serve(code)) {
    }
    return -1;
}
