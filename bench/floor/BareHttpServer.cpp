// The floor of the HTTP benchmarks: a dlib HTTP server and nothing else, answering every request
// with the same 60-byte text. Usage: teal_bare_http <port>; serves on 127.0.0.1 until killed.
#include <cstdlib>
#include <dlib/server/server_http.h>
#include <string>

namespace {

class FixedAnswer : public dlib::server_http
{
    const std::string on_request(const dlib::incoming_things& /*request*/,
                                 dlib::outgoing_things& response) override
    {
        response.headers["Content-Type"] = "text/plain";
        return "The quick brown fox jumps over the lazy dog, 0123456789 abc\n"; // 60 bytes
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    FixedAnswer server;
    server.set_listening_ip("127.0.0.1");
    server.set_listening_port(static_cast<int>(std::strtol(argv[1], nullptr, 10)));
    server.start();
    return 0;
}
