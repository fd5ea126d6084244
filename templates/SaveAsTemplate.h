// saveAsUserTemplate: stores the open document as the user template of its template entry (its
// tree and the custom file, is-default and table-of-contents settings). The first save of a
// document opened from a standard template makes a new book entry and the document then edits
// that user template; later saves rewrite it. A failed save removes an entry it made itself.
#pragma once

#include "proxy/OperationTable.h"

namespace TealProxy::Templates {

void RegisterSaveAsTemplateOperation(ProxyFunctions::OperationTable& table);

} // namespace TealProxy::Templates
