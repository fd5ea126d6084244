// The schema package operations: the package list (getAllSchemas), imports from a server file or
// folder (importSchema) or from the session's upload (importConfigPackage), the browser's package
// and template changes (commitSchemas, applySchemaChanges). The browser's "lemcListIndex" values
// are positions in the context's package holder, which keeps them stable for the session: a
// package imported again takes the place of its record, and a package removed by commitSchemas
// leaves an empty slot. commitSchemas and applySchemaChanges store only what the browser changed,
// into each package's state as the engine holds it at that moment (read under its lock).
#pragma once

#include "formsengine/Engine.h"
#include "proxy/OperationTable.h"

namespace TealProxy::Templates {

void RegisterSchemaOperations(ProxyFunctions::OperationTable& table);

} // namespace TealProxy::Templates
