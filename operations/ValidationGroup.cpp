#include "operations/OperationGroups.h"

namespace TealProxy::Operations {

void RegisterValidationOperations(ProxyFunctions::OperationTable& /*table*/) {}

} // namespace TealProxy::Operations
