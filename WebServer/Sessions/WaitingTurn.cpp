#include "WebServer/Sessions/WaitingTurn.h"

#include "WebServer/Access/ServerShares.h"
#include "WebServer/Common/HttpException.h"

namespace TealProxy::HttpServer {
namespace {

constexpr const char* kFunction = "TealProxy::HttpServer::WaitingTurn::WaitingTurn";

[[noreturn]] void TooManyWaiting(int line)
{
    throw HttpExceptImpl(__FILE__, line, kFunction, false, 503, std::string(kTooManyWaitingText));
}

} // namespace

WaitingTurn::WaitingTurn(std::atomic<std::size_t>& sessionWaiting, const std::string& client)
    : connection_(Access::WaitingConnections(), client)
{
    if (!connection_) {
        TooManyWaiting(__LINE__);
    }
    if (sessionWaiting.fetch_add(1) >= Access::MaxQueuedCalls()) {
        --sessionWaiting;
        TooManyWaiting(__LINE__);
    }
    sessionWaiting_ = &sessionWaiting;
}

void WaitingTurn::End() noexcept
{
    if (sessionWaiting_ != nullptr) {
        --*sessionWaiting_;
        sessionWaiting_ = nullptr;
    }
    connection_.Release();
}

} // namespace TealProxy::HttpServer
