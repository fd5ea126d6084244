/*
 * Adds the message-file handlers (writing to a file, text form, no-data marker check, message
 * keys, download check) to an operation table under their operation names.
 */
#include "templates/TemplateGroups.h"
#include "templates/messagefile/MessageKeys.h"
#include "templates/messagefile/SaveAs.h"
#include "templates/messagefile/ViewForm.h"

namespace TealProxy::Templates {

// Six Set calls, one per name; nothing else is touched.
void RegisterMessageFileOperations(ProxyFunctions::OperationTable& table)
{
    using namespace ProxyFunctions;
    table.Set("writeMessageToFile", WriteMessageToFile);
    table.Set("getMessageAsText", GetMessageAsText);
    table.Set("hasMissingNoDataMarkers", HasMissingNoDataMarkers);
    table.Set("getMessageKey", GetMessageKey);
    table.Set("getMessageByKey", GetMessageByKey);
    table.Set("canDownloadMessage", CanDownloadMessage);
}

} // namespace TealProxy::Templates
