// The API operations of the undo stack (undo, redo, reset, compound operations) and the two small
// session operations that sit beside them: saveState and updateSchemas.
#pragma once

#include "proxy/OperationTable.h"

namespace Forms::Engine {
class MtfProgress;
}

namespace TealProxy::ProxyFunctions {

// Sets the handlers of undo, redo, resetUndoStack, beginCompoundOperation, endCompoundOperation,
// saveState and updateSchemas (aliases included). updateSchemas changes the packages of every user:
// it answers 50014 where installation-wide changes are not allowed (proxy/InstallationChanges.h).
void RegisterUndoOperations(OperationTable& table);

// What updateSchemas runs after the forms engine's own update: the comparison with the central
// schema repository, supplied by the schema operations. Until it is set, nothing more runs.
using SchemaRepositoryUpdate = void (*)(ProxyContext& context, Forms::Engine::MtfProgress& progress);
void SetSchemaRepositoryUpdate(SchemaRepositoryUpdate update);

} // namespace TealProxy::ProxyFunctions
