/*
 * Registers the read-mode message handler in the given operation table under the operation name
 * "getReadModeMessage".
 */
#include "readmode/ReadModeGroups.h"
#include "readmode/operation/ReadModeMessage.h"

namespace TealProxy::ReadMode {

void RegisterReadModeOperations(ProxyFunctions::OperationTable& table)
{
    table.Set("getReadModeMessage", GetReadModeMessage);
}

} // namespace TealProxy::ReadMode
