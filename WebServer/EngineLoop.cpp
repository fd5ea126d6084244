// The engine run mode's command loop: the libraries of operations add their handler groups, then
// the session is served on the connection.
#include "WebServer/EngineLoop.h"

#include "proxy/DispatchApi.h"

namespace TealProxy {

void runEngineLoop(int socket)
{
    // Each library of operations adds its group here, once per process, e.g.
    // ProxyFunctions::AddOperationGroup(&Operations::RegisterEditingOperations);
    Dispatcher::ServeEngineConnection(socket);
}

} // namespace TealProxy
