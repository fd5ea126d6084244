// Waiting in a test for what another thread or process does, by looking again until it is seen.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace TealProxy::HttpServer::Testing {

// Whether check holds within the limit, asked every 5 ms.
inline bool Within(std::chrono::milliseconds limit, const std::function<bool()>& check)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace TealProxy::HttpServer::Testing
