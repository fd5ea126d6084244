/*
 * Registers the template handler groups: user template lists and pending changes, their export,
 * schema operations and save-as-template. It then hands the proxy ApplySchemaRepositoryChanges as
 * a function to call later, without calling it here.
 */
#include "proxy/UndoOperations.h"
#include "templates/SaveAsTemplate.h"
#include "templates/SchemaOperations.h"
#include "templates/SchemaRepository.h"
#include "templates/TemplateExport.h"
#include "templates/TemplateGroups.h"
#include "templates/UserTemplateOperations.h"

namespace TealProxy::Templates {

void RegisterTemplateOperations(ProxyFunctions::OperationTable& table)
{
    RegisterUserTemplateOperations(table);
    RegisterTemplateExportOperations(table);
    RegisterSchemaOperations(table);
    RegisterSaveAsTemplateOperation(table);
    ProxyFunctions::SetSchemaRepositoryUpdate(ApplySchemaRepositoryChanges);
}

} // namespace TealProxy::Templates
