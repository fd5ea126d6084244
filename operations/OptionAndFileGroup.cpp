#include "operations/OperationGroups.h"
#include "operations/options/EditorOptions.h"

namespace TealProxy::Operations {

void RegisterOptionAndFileOperations(ProxyFunctions::OperationTable& table)
{
    table.Set("getOptions", GetOptions);
    table.Set("setOptions", SetOptions);
}

} // namespace TealProxy::Operations
