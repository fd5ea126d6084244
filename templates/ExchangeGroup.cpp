#include "templates/TemplateGroups.h"
#include "templates/exchange/MdeOperations.h"
#include "templates/exchange/MdeSetup.h"

namespace TealProxy::Templates {

void RegisterExchangeOperations(ProxyFunctions::OperationTable& table)
{
    using namespace ProxyFunctions;
    table.Set("getMDESetup", GetMDESetup);
    table.Set("setMDESetup", SetMDESetup);
    table.Set("executeMDEImport", ExecuteMDEImport);
    table.Set("executeMDEExport", ExecuteMDEExport);
}

} // namespace TealProxy::Templates
