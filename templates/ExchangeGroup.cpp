#include "templates/TemplateGroups.h"

namespace TealProxy::Templates {

void RegisterExchangeOperations(ProxyFunctions::OperationTable& /*table*/) {}

} // namespace TealProxy::Templates
