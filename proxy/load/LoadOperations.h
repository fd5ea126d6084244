// The API operations that bring a message text into the session's document: loadMessage,
// loadMessageFromFile, reparseMessage and revertChangesMadeDuringParsing.
#pragma once

#include "proxy/OperationTable.h"

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

std::string LoadMessage(ProxyContext& context, const std::string& arguments);
std::string LoadMessageFromFile(ProxyContext& context, const std::string& arguments);
// Also called directly (the message tree query, read mode) with an argument text.
std::string ReparseMessage(ProxyContext& context, const std::string& arguments);
std::string RevertChangesMadeDuringParsing(ProxyContext& context, const std::string& arguments);

void RegisterLoadOperations(OperationTable& table);

} // namespace TealProxy::ProxyFunctions
