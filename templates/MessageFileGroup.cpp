#include "templates/TemplateGroups.h"

namespace TealProxy::Templates {

void RegisterMessageFileOperations(ProxyFunctions::OperationTable& /*table*/) {}

} // namespace TealProxy::Templates
