// The handler groups of templates, schema packages, message files, views and message exchange.
#pragma once

#include "proxy/OperationTable.h"

namespace TealProxy::Templates {

// User templates, their export, schema lists, packages and the central schema repository.
void RegisterTemplateOperations(ProxyFunctions::OperationTable& table);
// Writing the message to a file, its text, keys and download checks.
void RegisterMessageFileOperations(ProxyFunctions::OperationTable& table);
// Message exchange through outside programs and the stylesheet view.
void RegisterExchangeOperations(ProxyFunctions::OperationTable& table);

} // namespace TealProxy::Templates
