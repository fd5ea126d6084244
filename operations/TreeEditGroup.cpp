#include "operations/OperationGroups.h"

namespace TealProxy::Operations {

void RegisterTreeEditOperations(ProxyFunctions::OperationTable& /*table*/) {}

} // namespace TealProxy::Operations
