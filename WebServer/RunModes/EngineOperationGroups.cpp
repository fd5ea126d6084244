// The engine run mode's command loop: the libraries of operations add their handler groups, then
// the session is served on the connection.
#include "WebServer/RunModes/EngineMode.h"
#include "base/log/ProgramLog.h"
#include "operations/OperationGroups.h"
#include "proxy/DispatchApi.h"
#include "proxy/ProxyContext.h"
#include "readmode/ReadModeGroups.h"
#include "templates/TemplateGroups.h"

#include <mutex>
#include <stdexcept>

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
    // The browser may name every listed operation: each must reach a handler.
    ProxyFunctions::OperationTable table;
    ProxyFunctions::FillOperationTable(table);
    ProxyFunctions::RequireEveryHandler(table);
}

void runEngineLoop(int socket)
{
    try {
        AddEngineOperationGroups();
    } catch (const std::runtime_error& error) {
        ProgramLog::Log(error.what());
        return;
    }
    Dispatcher::ServeEngineConnection(socket);
}

} // namespace TealProxy
