// A finished HTTP answer kept for the browser's next keep-alive poll: an engine progress
// notification, the result of a background call or a sequencing notice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <dlib/server/server_http.h>
#include <string>

namespace TealProxy::HttpServer {

struct QueuedReply
{
    dlib::key_value_map cookies;
    dlib::key_value_map_ci headers;
    std::uint16_t status = 200;
    std::string body;
    // The bytes it holds of its queue's bounds (ReplyQueue.h), given back when a poll takes it.
    std::size_t counted = 0;
};

} // namespace TealProxy::HttpServer
