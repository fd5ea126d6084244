// The API operations that edit the message tree. Each takes the argument text (a JSON object) and
// answers the compact JSON text of the re-rendered part of the tree with the undo state "do", or
// "" when there is no document (or pending template, where that counts) or the text is not JSON.
// Every tree change pushes its undo record (operations/undo); removed and replaced nodes then
// belong to the record.
#pragma once

#include "proxy/ProxyContext.h"

#include <string>

namespace TealProxy::Operations {

using ProxyFunctions::ProxyContext;

std::string ChangeFieldValue(ProxyContext& context, const std::string& arguments);
std::string SetMtfMessage(ProxyContext& context, const std::string& arguments);
std::string ChangeAlternative(ProxyContext& context, const std::string& arguments);
std::string CopyElement(ProxyContext& context, const std::string& arguments);
std::string DeleteElement(ProxyContext& context, const std::string& arguments);
std::string DeleteElements(ProxyContext& context, const std::string& arguments);
std::string InsertElement(ProxyContext& context, const std::string& arguments);
std::string InsertElements(ProxyContext& context, const std::string& arguments);
std::string GetDisplaySectionName(ProxyContext& context, const std::string& arguments);

} // namespace TealProxy::Operations
