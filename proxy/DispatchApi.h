// The engine process's API object and its command loop: the handshake with the front end, then
// one operation code after the other until the front end closes the connection.
#pragma once

#include "proxy/ProxyApi.h"

#include <functional>
#include <memory>
#include <string>

namespace TealProxy::Dispatcher {

// The session's API object on its connection; progress reports go out on the same connection,
// ahead of the running call's answer.
class DispatchApi : public ProxyFunctions::ProxyApi
{
public:
    // The connection stays owned by the caller.
    DispatchApi(const ProxyFunctions::ContextSettings& settings, int socket);

    // Sends (2, text) and waits for the front end's int: true when it is 1.
    bool notify(const std::string& text) override;

private:
    int socket_;
};

// Makes the session's API object from the handshake's values (the engine makes a DispatchApi).
using ApiFactory =
    std::function<std::shared_ptr<DispatchApi>(const ProxyFunctions::ContextSettings& settings, int socket)>;

// Serves one session on the connection: the handshake, the API object, then the operation codes.
// Returns when the connection ends or an unknown code comes; throws nothing.
void ServeEngineConnection(int socket);
void ServeEngineConnection(int socket, const ApiFactory& factory);

} // namespace TealProxy::Dispatcher
