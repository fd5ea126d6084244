#include "operations/OperationGroups.h"

namespace TealProxy::Operations {

void RegisterFieldEditOperations(ProxyFunctions::OperationTable& /*table*/) {}

} // namespace TealProxy::Operations
