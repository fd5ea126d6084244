// The API operations that open or create a message with a template the browser names:
// applyTemplate (the answer to a template choice), createMessage and getMessageIdentification.
#pragma once

#include "proxy/OperationTable.h"

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

std::string ApplyTemplate(ProxyContext& context, const std::string& arguments);
std::string CreateMessage(ProxyContext& context, const std::string& arguments);
std::string GetMessageIdentification(ProxyContext& context, const std::string& arguments);

void RegisterTemplateOperations(OperationTable& table);

} // namespace TealProxy::ProxyFunctions
