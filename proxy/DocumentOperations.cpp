/*
 * Fills one operation table with the document operations by letting each group (loading,
 * templates, tree queries, help) register its own entries.
 */
#include "proxy/DocumentOperations.h"

#include "proxy/help/HelpFiles.h"
#include "proxy/load/LoadOperations.h"
#include "proxy/load/TemplateOperations.h"
#include "proxy/query/MessageTree.h"

namespace TealProxy::ProxyFunctions {

void RegisterDocumentOperations(OperationTable& table)
{
    RegisterLoadOperations(table);
    RegisterTemplateOperations(table);
    RegisterTreeQueries(table);
    RegisterHelpOperations(table);
}

} // namespace TealProxy::ProxyFunctions
