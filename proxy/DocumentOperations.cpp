#include "proxy/DocumentOperations.h"

#include "proxy/help/HelpGeneration.h"
#include "proxy/load/LoadOperations.h"
#include "proxy/load/TemplateOperations.h"
#include "proxy/query/MessageTree.h"

namespace TealProxy::ProxyFunctions {

void RegisterDocumentOperations(OperationTable& table)
{
    RegisterLoadOperations(table);
    RegisterTemplateOperations(table);
    RegisterTreeQueries(table);
    table.Set("getHelpPlaceholderMessage",
              [](ProxyContext&, const std::string&) { return HelpPlaceholderMessage(); });
}

} // namespace TealProxy::ProxyFunctions
