/*
 * Binds the editor option and server-side file dialog operation names to their handlers in the
 * operation table.
 */
#include "operations/OperationGroups.h"
#include "operations/filedialog/FileDialog.h"
#include "operations/options/EditorOptions.h"

namespace TealProxy::Operations {

void RegisterOptionAndFileOperations(ProxyFunctions::OperationTable& table)
{
    table.Set("getOptions", GetOptions);
    table.Set("setOptions", SetOptions);
    table.Set("listFiles", ListFiles);
    table.Set("listFolders", ListFolders);
    table.Set("expandPath", ExpandPath);
    table.Set("lookupFolder", LookupFolder);
    table.Set("doesFileExist", DoesFileExist);
}

} // namespace TealProxy::Operations
