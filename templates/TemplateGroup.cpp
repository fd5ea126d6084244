#include "templates/TemplateGroups.h"

namespace TealProxy::Templates {

void RegisterTemplateOperations(ProxyFunctions::OperationTable& /*table*/) {}

} // namespace TealProxy::Templates
