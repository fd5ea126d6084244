#include "readmode/ReadModeGroups.h"

namespace TealProxy::ReadMode {

void RegisterReadModeOperations(ProxyFunctions::OperationTable& /*table*/) {}

} // namespace TealProxy::ReadMode
