/*
 * Binds the tree editing, content loading and section name operations to their handlers in the
 * operation table under the exact names callers use.
 */
#include "operations/OperationGroups.h"
#include "operations/edit/ContentOperations.h"
#include "operations/edit/TreeEdits.h"

namespace TealProxy::Operations {

void RegisterTreeEditOperations(ProxyFunctions::OperationTable& table)
{
    table.Set("canLoadContents", CanLoadContents);
    table.Set("changeAlternative", ChangeAlternative);
    table.Set("changeFieldValue", ChangeFieldValue);
    table.Set("copyElement", CopyElement);
    table.Set("deleteElement", DeleteElement);
    table.Set("deleteElements", DeleteElements);
    table.Set("insertElement", InsertElement);
    table.Set("insertElements", InsertElements);
    table.Set("loadContents", LoadContents);
    // The capitalised name "setMTFMessage" maps to SetMtfMessage.
    table.Set("setMTFMessage", SetMtfMessage);
    table.Set("getDisplaySectionName", GetDisplaySectionName);
}

} // namespace TealProxy::Operations
