// The handler groups of read mode: the read-mode message and the PDF pages.
#pragma once

#include "proxy/OperationTable.h"

namespace TealProxy::ReadMode {

// The read-mode message the browser shows.
void RegisterReadModeOperations(ProxyFunctions::OperationTable& table);
// Print pages and PDF generation.
void RegisterPdfOperations(ProxyFunctions::OperationTable& table);

} // namespace TealProxy::ReadMode
