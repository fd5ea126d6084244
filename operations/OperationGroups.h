// The handler groups of the editing operations: each supplies one family of operation names to
// the engine's operation table.
#pragma once

#include "proxy/OperationTable.h"

namespace TealProxy::Operations {

// Insert, delete, copy, alternative and value changes, message text, section display names.
// (beginCompoundOperation and endCompoundOperation are undo operations: proxy/UndoOperations.cpp.)
void RegisterTreeEditOperations(ProxyFunctions::OperationTable& table);
// Composite fields, search and replace, field values, properties, defaults and alternatives.
void RegisterFieldEditOperations(ProxyFunctions::OperationTable& table);
// Validation, identification and conversion.
void RegisterValidationOperations(ProxyFunctions::OperationTable& table);
// Editor options and the server-side file dialog.
void RegisterOptionAndFileOperations(ProxyFunctions::OperationTable& table);

} // namespace TealProxy::Operations
