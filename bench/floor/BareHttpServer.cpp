// The floors of the HTTP benchmarks: a dlib HTTP server linked as the program links it, answering
// every request with the same body. Usage: teal_bare_http <port> [<body bytes> [pair]]; serves on
// 127.0.0.1 until killed. Without a size the body is a 60-byte text, else that many bytes. With
// "pair" the server starts one child process, as the program starts one engine per session, and
// every request makes one framed exchange with it over a Unix socket pair (the call's function and
// arguments out, the body back, in the program's own framing); the answer is the child's bytes.
#include "wire/WireProtocol.h"

#include <cstdlib>
#include <dlib/server/server_http.h>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace Wire = TealProxy::Wire;

const std::string kShortText = "The quick brown fox jumps over the lazy dog, 0123456789 abc\n"; // 60 bytes

// The child's loop: every call is answered with the body.
void AnswerCalls(int socket, const std::string& body)
{
    Wire::Receiver in(socket);
    for (std::int32_t code = 0; Wire::ReceiveOpCode(in, code);) {
        Wire::Request request;
        if (code != static_cast<std::int32_t>(Wire::OpCode::Call) ||
            !Wire::ReceiveRequest(in, Wire::OpCode::Call, request) ||
            !Wire::SendFinalAnswer(socket, Wire::Status::kOk, body)) {
            return;
        }
    }
}

class FixedAnswer : public dlib::server_http
{
public:
    FixedAnswer(std::string body, int child) : body_(std::move(body)), child_(child), in_(child) {}

private:
    const std::string on_request(const dlib::incoming_things& request,
                                 dlib::outgoing_things& response) override
    {
        response.headers["Content-Type"] = "text/plain";
        if (child_ < 0) {
            return body_;
        }
        // One exchange at a time, as on a session's connection to its engine.
        std::lock_guard lock(exchange_);
        // The texts the program hands its engine: the function's name and its arguments.
        const auto query = [&](const char* name) {
            const auto found = request.queries.find(name);
            return found == request.queries.end() ? std::string() : found->second;
        };
        Wire::Reply reply =
            Wire::Call(in_, query("func"), query("args"), [](const std::string&) { return true; });
        return std::move(reply.text);
    }

    std::string body_;
    int child_;
    std::mutex exchange_;
    Wire::Receiver in_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        return 2;
    }
    const std::string body = argc >= 3 ? std::string(std::strtoul(argv[2], nullptr, 10), 'x') : kShortText;
    int child = -1;
    if (argc == 4) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            return 1;
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            return 1;
        }
        if (pid == 0) {
            ::close(pair[0]);
            AnswerCalls(pair[1], body);
            ::_exit(0);
        }
        ::close(pair[1]);
        child = pair[0];
    }
    FixedAnswer server(argc == 4 ? std::string() : body, child);
    server.set_listening_ip("127.0.0.1");
    server.set_listening_port(static_cast<int>(std::strtol(argv[1], nullptr, 10)));
    server.start();
    return 0;
}
