// A stand-in engine process for the front end's tests (see README.md next to this file).
#include "wire/WireProtocol.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace TealProxy;

namespace {

// The connection the front end hands over as an inherited descriptor; -1 when it is none.
int InheritedSocket(const char* number)
{
    // A text that is not a number parses to 0, so it is accepted only if descriptor 0 is itself a
    // stream socket; getsockopt fails for a closed descriptor or one that is not a socket, and a
    // datagram socket fails the type check.
    const int fd = static_cast<int>(std::strtol(number, nullptr, 10));
    int type = 0;
    socklen_t length = sizeof type;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
        return -1;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// A file that cannot be opened gives an empty text rather than an error, so a document set from a
// missing file reads as "".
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
    // A name that is not UTF-8 is answered like any other unknown name: its bad bytes are replaced.
    return error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Holds everything one front-end connection has set up. Serve reads one request and answers it,
// and it hands "Call" requests on to Call by name; options, the document and the counters last for
// the whole connection.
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

    // Each name sends one final answer and returns whether sending it worked. The exceptions are
    // "exit", which ends the process at once, "block", which may end it, and "badAnswer"; a name
    // not listed here gets 472.
    bool Call(const std::string& name, const std::string& arguments)
    {
        if (name == "resetUndoStack") {
            return Wire::SendFinalAnswer(socket, 200, R"({"do":{"seq":0,"undo":false,"redo":false}})");
        }
        if (name == "echo") {
            return Wire::SendFinalAnswer(socket, 200, arguments);
        }
        if (name == "fill") {
            // As many bytes as the arguments say, as one JSON string.
            const std::size_t bytes = std::strtoul(arguments.c_str(), nullptr, 10);
            // Arguments "5" give 5 bytes, "xxx" between quotes; "0", "1" or a text that is no
            // number give 2 bytes, the empty JSON string "".
            std::string text(std::max<std::size_t>(bytes, 2), 'x');
            text.front() = '"';
            text.back() = '"';
            return Wire::SendFinalAnswer(socket, 200, text);
        }
        if (name == "commandLine") {
            return Wire::SendFinalAnswer(socket, 200, nlohmann::json(commandLine).dump());
        }
        if (name == "updateSchemas") {
            // Both notifications go out before the final answer, and the answer reports whether
            // each was sent; with both sent it is {"taken":[1,1]}.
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
            // Calls with arguments "1" and then "2" answer [1] and then [1,2]; the arguments are
            // joined as they come, so the answer is valid JSON only if each argument is.
            appended += (appended.empty() ? "" : ",") + arguments;
            return Wire::SendFinalAnswer(socket, 200, "[" + appended + "]");
        }
        if (name == "sleep") {
            // A text that is no number sleeps 0 ms; the answer repeats the parsed number, not the
            // text.
            const int ms = static_cast<int>(std::strtol(arguments.c_str(), nullptr, 10));
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return Wire::SendFinalAnswer(socket, 200, R"({"slept":)" + std::to_string(ms) + "}");
        }
        if (name == "block") {
            // Runs until the file the arguments name is there; a file of that name with ".started"
            // tells that it runs. Ends the engine when the front end's link closes meanwhile.
            std::ofstream(arguments + ".started").close();
            while (!std::filesystem::exists(arguments)) {
                // Any event on the link, a close by the front end among them, ends the process.
                // The 10 ms timeout is also the pause between checks for the file.
                pollfd link{socket, POLLRDHUP, 0};
                if (::poll(&link, 1, 10) > 0) {
                    ::_exit(0);
                }
            }
            return Wire::SendFinalAnswer(socket, 200, R"({"released":true})");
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
            // Sends only the integer 7 rather than a final answer.
            return Wire::sendInt(socket, 7);
        }
        if (name == "exit") {
            ::_exit(0);
        }
        return Wire::SendFinalAnswer(socket, 472, UnknownOperation(name));
    }

    // The code has already passed IsOpCode in main. A false return, from a failed read or send,
    // ends the serving loop.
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
            // A document whose content is exactly "x-refuse" makes both document requests fail
            // with an application error, carrying the error JSON.
            if (hasDocument && document == "x-refuse") {
                return Wire::SendDocumentFailure(socket, R"({"errorMessage":"refused","errorCode":50001})",
                                                 Wire::Status::kApplicationError);
            }
            return hasDocument ? Wire::SendDocumentAnswer(socket, documentName, document)
                               : Wire::SendDocumentFailure(socket, "No document");
        case Wire::OpCode::SaveAutoRecoverFile:
            ++saves;
            // The name carries the session id from the handshake; a session "abc" gets
            // "autorecover/default(abc).tlx".
            return Wire::SendTextAnswer(socket, "autorecover/default(" + handshake.sessionId + ").tlx");
        case Wire::OpCode::DeleteAutoRecoverFile:
            ++deletes;
            return Wire::SendTextAnswer(socket, "");
        }
        // A code that passes IsOpCode but has no case here ends the loop.
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Expects "--connect <descriptor>"; exit code 2 means wrong arguments, 3 means the descriptor
    // is not a usable stream socket.
    if (argc < 3 || std::string(argv[1]) != "--connect") {
        return 2;
    }
    const int socket = InheritedSocket(argv[2]);
    if (socket < 0) {
        return 3;
    }
    Engine engine(socket);
    // Filled in before the handshake, so a "commandLine" call can answer the words this process
    // was started with.
    engine.commandLine.assign(argv, argv + argc);
    if (!Wire::ReceiveHandshake(engine.in, engine.handshake, {})) {
        return -1;
    }
    // The stop comes before any handshake answer, so the front end sees a start that never
    // completes.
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
    // Serving goes on until a read fails, a code is unknown or Serve fails; every one of these
    // ends the process with -1.
    while (Wire::ReceiveOpCode(engine.in, code) && Wire::IsOpCode(code) && engine.Serve(code)) {
    }
    return -1;
}
