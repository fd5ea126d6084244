/*
 * Ties the session's API object to its connection, so that progress reports from a running call go
 * out on the front end's socket.
 */
#include "proxy/DispatchApi.h"

#include "wire/WireProtocol.h"

namespace TealProxy::Dispatcher {

DispatchApi::DispatchApi(const ProxyFunctions::ContextSettings& settings, int socket)
    : ProxyApi(settings), socket_(socket)
{
}

bool DispatchApi::notify(const std::string& text)
{
    return Wire::SendNotification(socket_, text);
}

} // namespace TealProxy::Dispatcher
