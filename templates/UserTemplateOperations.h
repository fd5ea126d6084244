// The user template operations: the template lists (getSchemaTemplates, getUserTemplates,
// getMatchingTemplates), the pending changes (deleteUserTemplate, importUserTemplate,
// updateUserTemplate) and their end (commitUserTemplates, rollbackUserTemplates). Lists show the
// templates as they will be after the pending changes; a commit makes those that can be made and
// names the others.
#pragma once

#include "proxy/OperationTable.h"

namespace TealProxy::Templates {

void RegisterUserTemplateOperations(ProxyFunctions::OperationTable& table);

} // namespace TealProxy::Templates
