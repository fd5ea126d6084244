// The API operations of the document itself: loading and creating messages, the message tree and
// template metadata, help pages, and loading contents into an element.
#pragma once

#include "proxy/OperationTable.h"

namespace TealProxy::ProxyFunctions {

void RegisterDocumentOperations(OperationTable& table);

} // namespace TealProxy::ProxyFunctions
