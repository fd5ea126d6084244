// Export out of the forms engine: exportUserTemplate writes user templates into one template file
// on the server; exportConfigPackage has the engine write a configuration package into a folder
// the browser names, or into the session's temporary folder for download under "zul/cpk/". Both
// export what the engine holds, not the pending template changes, and write only where the
// session's file access allows.
#pragma once

#include "proxy/OperationTable.h"

namespace TealProxy::Templates {

void RegisterTemplateExportOperations(ProxyFunctions::OperationTable& table);

} // namespace TealProxy::Templates
