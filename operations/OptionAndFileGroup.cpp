#include "operations/OperationGroups.h"

namespace TealProxy::Operations {

void RegisterOptionAndFileOperations(ProxyFunctions::OperationTable& /*table*/) {}

} // namespace TealProxy::Operations
