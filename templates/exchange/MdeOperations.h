// Running the exchange operations of the setup on the session's document: an import opens what the
// outside program produced as the document, an export hands it the current message.
#pragma once

#include <string>

namespace TealProxy::ProxyFunctions {

class ProxyContext;

// {"system","operation","bestMatch"}: the reply of opening the produced message plus "mdeStatus",
// or {"mdeError"}; "" for argument text that is not JSON.
std::string ExecuteMDEImport(ProxyContext& context, const std::string& arguments);

// {"system","operation"}: {"mdeStatus"}, {} for an empty status, {"mdeError"}, or {"error":[...]}
// when the message does not parse; error 50021 without a document or parse tree.
std::string ExecuteMDEExport(ProxyContext& context, const std::string& arguments);

} // namespace TealProxy::ProxyFunctions
