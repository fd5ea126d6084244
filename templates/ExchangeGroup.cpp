/*
 * Adds the exchange handlers (MDE setup, import and export, XSL application and the custom-mode
 * view) to an operation table under their operation names.
 */
#include "templates/TemplateGroups.h"
#include "templates/customview/CustomModeView.h"
#include "templates/exchange/MdeOperations.h"
#include "templates/exchange/MdeSetup.h"

namespace TealProxy::Templates {

// Seven Set calls, one per name; nothing else is read or changed.
void RegisterExchangeOperations(ProxyFunctions::OperationTable& table)
{
    using namespace ProxyFunctions;
    table.Set("getMDESetup", GetMDESetup);
    table.Set("setMDESetup", SetMDESetup);
    table.Set("executeMDEImport", ExecuteMDEImport);
    table.Set("executeMDEExport", ExecuteMDEExport);
    table.Set("applyXsl", ApplyXsl);
    table.Set("getCustomModeView", GetCustomModeView);
    table.Set("cleanUpCustomMode", CleanUpCustomMode);
}

} // namespace TealProxy::Templates
