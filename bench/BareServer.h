// The floor for answers over HTTP: a bare dlib server in this process that answers every request
// with a fixed body, so a program's answer can be set against sending the same bytes and nothing
// else.
#pragma once

#include <chrono>
#include <dlib/server/server_http.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace Bench {

class BareServer : public dlib::server_http
{
public:
    explicit BareServer(std::string body) : body_(std::move(body))
    {
        set_listening_ip("127.0.0.1");
        set_listening_port(0);
        start_async();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (get_listening_port() == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("bare server did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    BareServer(const BareServer&) = delete;
    BareServer& operator=(const BareServer&) = delete;
    ~BareServer() override { clear(); }

    std::uint16_t Port() const { return static_cast<std::uint16_t>(get_listening_port()); }

    const std::string on_request(const dlib::incoming_things&, dlib::outgoing_things&) override
    {
        return body_;
    }

private:
    std::string body_;
};

} // namespace Bench
