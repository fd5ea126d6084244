#include "readmode/ReadModeGroups.h"

namespace TealProxy::ReadMode {

void RegisterPdfOperations(ProxyFunctions::OperationTable& /*table*/) {}

} // namespace TealProxy::ReadMode
