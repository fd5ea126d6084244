// The engine run mode's command loop: the libraries of operations add their handler groups, then
// the session is served on the connection.
#include "WebServer/RunModes/EngineMode.h"

#include "operations/OperationGroups.h"
#include "proxy/DispatchApi.h"
#include "readmode/ReadModeGroups.h"
#include "templates/TemplateGroups.h"

#include <mutex>

namespace TealProxy {

void AddEngineOperationGroups()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using ProxyFunctions::AddOperationGroup;
        AddOperationGroup(&Operations::RegisterTreeEditOperations);
        AddOperationGroup(&Operations::RegisterFieldEditOperations);
        AddOperationGroup(&Operations::RegisterValidationOperations);
        AddOperationGroup(&Operations::RegisterOptionAndFileOperations);
        AddOperationGroup(&Templates::RegisterTemplateOperations);
        AddOperationGroup(&Templates::RegisterMessageFileOperations);
        AddOperationGroup(&Templates::RegisterExchangeOperations);
        AddOperationGroup(&ReadMode::RegisterReadModeOperations);
        AddOperationGroup(&ReadMode::RegisterPdfOperations);
    });
}

void runEngineLoop(int socket)
{
    AddEngineOperationGroups();
    Dispatcher::ServeEngineConnection(socket);
}

} // namespace TealProxy
